#include "fs/path.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <vector>

#include "base/log.h"
#include "fs/home.h"

namespace tolva::fs {

namespace log = base::log;

// Keeps the names as a stack that ".." pops. A relative path with nothing left to pop keeps the
// "..": "a/../../b" pushes a, pops it, then pushes ".." and b, giving "../b", whereas "/a/../../b"
// drops the second ".." and gives "/b".
std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." already kept must not be popped by the next one, or "../.." would shrink to ".".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

base::Result<std::string> expandPath(std::string_view path) {
  if (path.empty() || path.front() != '~') return std::string(path);
  auto home = HomeDir();
  if (!home) return std::unexpected(base::Error::Wrap("could not get user home directory", home.error()));
  std::string joined = *home;
  std::string_view rest = path.substr(1);
  if (!rest.empty()) {
    joined += '/';
    joined += rest;
  }
  return CleanPath(joined);
}

base::Result<std::string> ReadFile(std::string_view path) {
  auto full = expandPath(path);
  if (!full) return std::unexpected(full.error());
  int fd = ::open(full->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(base::ErrnoError("open " + *full, errno));
  std::string content;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      content.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int err = errno;
      ::close(fd);
      return std::unexpected(base::ErrnoError("read " + *full, err));
    }
  }
  ::close(fd);
  return content;
}

base::Status WriteFile(std::string_view path, std::string_view data, mode_t perm) {
  auto full = expandPath(path);
  if (!full) return std::unexpected(full.error());
  int fd = ::open(full->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, perm);
  if (fd < 0) return std::unexpected(base::ErrnoError("open " + *full, errno));
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return std::unexpected(base::ErrnoError("write " + *full, err));
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems, NFS among them, may report a failed write only on close, so its result
  // counts as part of the write.
  if (::close(fd) != 0) return std::unexpected(base::ErrnoError("close " + *full, errno));
  return {};
}

base::Result<std::string> ReadRegularFile(std::string_view path, int64_t max_bytes) {
  auto full = expandPath(path);
  if (!full) return std::unexpected(full.error());
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  int fd = ::open(full->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(base::ErrnoError("open " + *full, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asking the open descriptor, not the path, ties the answer to the very file that is read below,
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) return std::unexpected(base::ErrnoError("stat " + *full, errno));
  if (!S_ISREG(st.st_mode)) return base::Fail(*full + " is not a regular file");
  auto too_large = [&] {
    return base::Fail(fmt::format("{} is larger than the {} MiB a file read may hold", *full, max_bytes >> 20));
  };
  if (st.st_size > max_bytes) return too_large();
  if (int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string content;
  content.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // The file may grow while it is read.
      if (static_cast<int64_t>(content.size()) + n > max_bytes) return too_large();
      content.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return std::unexpected(base::ErrnoError("read " + *full, errno));
    }
  }
  return content;
}

// Leaves the content of an existing file alone until its type and mode are checked, space is asked
// for and the bytes about to be overwritten are in memory. Then come the new bytes, and last the
// cut to the new length. Errors in those two steps go through put_back; before them, fail is
// enough.
base::Status WriteFileInPlace(std::string_view path, std::string_view data, mode_t perm) {
  auto full = expandPath(path);
  if (!full) return std::unexpected(full.error());
  const std::string& p = *full;
  bool created = false;
  // Read as well, to keep what the new content overwrites; a file the user may write but not
  // read is still written, without that safety net.
  bool readable = true;
  int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  }
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL makes success mean that this call made the file, so the clean-up that unlinks it does
    // not hit one that another process created in between; that case fails with EEXIST.
    fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, perm);
    created = fd >= 0;
  }
  if (fd < 0) return std::unexpected(base::ErrnoError("open " + p, errno));
  auto fail = [&](std::string_view what, int err) -> base::Status {
    ::close(fd);
    if (created) ::unlink(p.c_str());
    return std::unexpected(base::ErrnoError(std::string(what) + " " + p, err));
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail("stat", errno);
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return base::Fail(p + " is not a regular file");
  }
  // Root may open a file whose mode has no write bit, so the bits are tested here too. A file
  // created just now is exempt, as perm itself may lack them while the descriptor stays writable.
  if (!created && (st.st_mode & 0222) == 0) return fail("open", EACCES);
  if (int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // Only a file system that cannot reserve space at all is written without it; any other
  // refusal (no space, over quota, too large, an I/O error) fails before anything changes.
  if (!data.empty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(data.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return fail("write", errno);
  }
  // What the new content overwrites, to put back if writing fails halfway: a file must never
  // be left as a new beginning on an old end.
  std::string old;
  if (!created && readable) {
    // Just the overlap needs saving. With 10 old bytes and 4 new ones, 4 are kept, as the other 6
    // stay on disk until the final cut; with 4 old and 10 new, 4 are kept and put_back cuts the
    // file to 4 again.
    old.resize(static_cast<size_t>(std::min<int64_t>(st.st_size, static_cast<int64_t>(data.size()))));
    size_t got = 0;
    while (got < old.size()) {
      ssize_t n = ::pread(fd, old.data() + got, old.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail("read", errno);
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    old.resize(got);
  }
  auto put_back = [&](std::string_view what, int err) -> base::Status {
    if (!created) {
      for (size_t put = 0; put < old.size();) {
        ssize_t n = ::pwrite(fd, old.data() + put, old.size() - put, static_cast<off_t>(put));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += static_cast<size_t>(n);
      }
      // Nothing more can be done if this fails too; the error says what failed first.
      [[maybe_unused]] int ignored = ::ftruncate(fd, st.st_size);
    }
    return fail(what, err);
  };
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return put_back("write", errno);
    done += static_cast<size_t>(n);
  }
  // Cuts the old tail last: after 4 new bytes over 10 old ones, bytes 4 to 9 are still the old
  // ones here, so a failure can be undone from the 4 saved.
  if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0) return put_back("write", errno);
  // The descriptor is gone on Linux even when close fails, so fail, which would close the number
  // again, is not used. An existing file keeps the new content at this point.
  if (::close(fd) != 0) {
    int err = errno;
    if (created) ::unlink(p.c_str());
    return std::unexpected(base::ErrnoError("close " + p, err));
  }
  return {};
}

namespace {

base::Result<std::string> RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::unexpected(base::ErrnoError("realpath " + path, errno));
  std::string out = real;
  std::free(real);
  return out;
}

// The kernel gives up after this many links in one lookup (ELOOP).
constexpr int kMaxLinksFollowed = 40;

void PushFront(std::deque<std::string>& pending, std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

// The whole target of the link at `path`. The size lstat gave is only a first guess: /proc's
// links report 0 or a fixed size, and a link may be replaced between the two calls.
base::Result<std::string> ReadLink(const std::string& path, off_t size_hint) {
  std::string target(static_cast<size_t>(size_hint > 0 ? size_hint : 0) + 256, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::unexpected(base::ErrnoError("readlink " + path, errno));
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);  // it may have been cut: try again with room to spare
  }
}

std::string_view BaseName(std::string_view path) { return path.substr(path.rfind('/') + 1); }
std::string_view DirName(std::string_view path) { return path.substr(0, path.rfind('/')); }

// A link in a process's folder of /proc (its cwd, root and exe, and what fd/ and map_files/
// hold): the kernel follows it to the very file or folder the process has, which its text need
// not name (another mount namespace or root, a deleted file, a pipe).
bool ProcessLink(const std::string& link) {
  std::string_view dir = DirName(link), name = BaseName(link);
  bool listed = name == "cwd" || name == "root" || name == "exe" || BaseName(dir) == "fd" || BaseName(dir) == "map_files";
  if (!listed) return false;
  struct statfs fs_info {};
  return ::statfs(std::string(dir.empty() ? "/" : dir).c_str(), &fs_info) == 0 && fs_info.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

base::Result<ResolvedPath> ResolvePath(std::string_view path) {
  auto full = expandPath(path);
  if (!full) return std::unexpected(full.error());
  std::deque<std::string> pending;
  PushFront(pending, *full);
  if (!full->starts_with('/')) {
    auto cwd = RealPath(".");
    if (!cwd) return std::unexpected(cwd.error());
    PushFront(pending, *cwd);
  }
  ResolvedPath out;
  std::string& resolved = out.Path;  // "" stands for the root
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      // What is resolved so far is real, so its parent is the text before the last slash.
      resolved.resize(resolved.rfind('/') == std::string::npos ? 0 : resolved.rfind('/'));
      continue;
    }
    std::string next = resolved + "/" + part;
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      int err = errno;
      if (err != ENOENT) return std::unexpected(base::ErrnoError("lstat " + next, err));
      // Nothing below a missing name can be a link, so the rest stands as written; climbing
      // back out of it with ".." is what the kernel refuses.
      resolved = std::move(next);
      out.Exists = false;
      for (auto& rest : pending) {
        if (rest == "..") return std::unexpected(base::ErrnoError("lstat " + resolved, ENOENT));
        if (rest != ".") resolved += "/" + rest;
      }
      return out;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinksFollowed) return std::unexpected(base::ErrnoError("lstat " + next, ELOOP));
      auto target = ReadLink(next, st.st_size);
      if (!target) return std::unexpected(target.error());
      if (ProcessLink(next)) out.ThroughProcessLink = true;
      out.Links.push_back({next, *target});
      if (target->starts_with('/')) resolved.clear();
      PushFront(pending, *target);
      continue;
    }
    if (!S_ISDIR(st.st_mode) && !pending.empty()) return std::unexpected(base::ErrnoError("lstat " + next, ENOTDIR));
    resolved = std::move(next);
  }
  if (resolved.empty()) resolved = "/";
  return out;
}

bool IsInsideWorkingDirectory(std::string_view path) {
  auto cwd = RealPath(".");
  if (!cwd) return false;
  // Resolved as the kernel resolves it when the file is opened: cleaning ".." as text first
  // would count link/../etc/passwd as inside when the link leads to "/".
  auto resolved = ResolvePath(path);
  if (!resolved || resolved->ThroughProcessLink) return false;
  return IsBelow(resolved->Path, *cwd);
}

bool IsBelow(std::string_view path, std::string_view dir) {
  // The root already ends in a slash, so the test below would look for a second one.
  if (dir == "/") return path.starts_with('/');
  // For dir "/w", "/w/a" counts and "/w2" does not. The index is within path, as an equal path is
  // caught first and a longer one remains.
  return path == dir || (path.starts_with(dir) && path[dir.size()] == '/');
}

base::Result<FileInfo> Stat(std::string_view path) {
  auto full = expandPath(path);
  if (!full) return std::unexpected(full.error());
  struct stat st {};
  if (::stat(full->c_str(), &st) != 0) return std::unexpected(base::ErrnoError("stat " + *full, errno));
  FileInfo info;
  std::string cleaned = CleanPath(*full);
  size_t slash = cleaned.rfind('/');
  // Cleaning first lets "/a/b/" yield "b"; "/" stays as it is. For a link this is the link's own
  // name, while the other fields describe its target.
  info.Name = slash == std::string::npos || cleaned == "/" ? cleaned : cleaned.substr(slash + 1);
  info.Size = st.st_size;
  info.Mode = st.st_mode;
  info.IsDir = S_ISDIR(st.st_mode);
  info.ModTime = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                      std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return info;
}

std::string GetShortCwd() {
  auto home = HomeDir();
  if (!home) log::Debug("Failed to get home dir", "err", home.error());
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) {
      log::Debug("Failed to get working dir", "err", base::ErrnoError("getwd", errno));
      return "unknown";
    }
    buf.resize(buf.size() * 2);
  }
  std::string cwd = buf.data();
  if (!home) return cwd;
  // Only whole path elements count: with home /home/ada, /home/adam is not "~m".
  std::string_view h = *home;
  while (!h.empty() && h.back() == '/') h.remove_suffix(1);
  // Home "/" is empty by now: "/" itself shows as "~" and "/etc" as "~/etc".
  if (cwd == h || (h.empty() && cwd == "/")) return "~";
  if (cwd.size() > h.size() && cwd.starts_with(h) && cwd[h.size()] == '/') return "~" + cwd.substr(h.size());
  return cwd;
}

}  // namespace tolva::fs
