#include "fs/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
