#include "fs/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/log.h"
#include "fs/home.h"

namespace tolva::fs {

namespace log = base::log;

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

base::Status WriteFileInPlace(std::string_view path, std::string_view data, mode_t perm) {
  auto full = expandPath(path);
  if (!full) return std::unexpected(full.error());
  const std::string& p = *full;
  bool created = false;
  int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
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
  if (!created && (st.st_mode & 0222) == 0) return fail("open", EACCES);
  if (int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (!data.empty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(data.size())) != 0 &&
      (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) {
    return fail("write", errno);
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("write", errno);
    done += static_cast<size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0) return fail("write", errno);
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

}  // namespace

bool IsInsideWorkingDirectory(std::string_view path) {
  auto full = expandPath(path);
  if (!full) return false;
  auto cwd = RealPath(".");
  if (!cwd) return false;
  std::string abs = CleanPath(full->starts_with('/') ? *full : *cwd + "/" + *full);
  // Resolve the longest part that exists; what follows it cannot be a link (yet).
  std::string rest;
  std::string head = abs;
  std::string resolved;
  for (;;) {
    if (auto r = RealPath(head)) {
      resolved = *r;
      break;
    }
    size_t slash = head.rfind('/');
    if (slash == std::string::npos || head == "/") return false;
    rest = head.substr(slash + 1) + (rest.empty() ? "" : "/" + rest);
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
  if (!rest.empty()) resolved = CleanPath(resolved + "/" + rest);
  if (*cwd == "/") return true;
  return resolved == *cwd || (resolved.starts_with(*cwd) && resolved[cwd->size()] == '/');
}

base::Result<FileInfo> Stat(std::string_view path) {
  auto full = expandPath(path);
  if (!full) return std::unexpected(full.error());
  struct stat st {};
  if (::stat(full->c_str(), &st) != 0) return std::unexpected(base::ErrnoError("stat " + *full, errno));
  FileInfo info;
  std::string cleaned = CleanPath(*full);
  size_t slash = cleaned.rfind('/');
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
  if (cwd == h || (h.empty() && cwd == "/")) return "~";
  if (cwd.size() > h.size() && cwd.starts_with(h) && cwd[h.size()] == '/') return "~" + cwd.substr(h.size());
  return cwd;
}

}  // namespace tolva::fs
