/*
 * Writes a file so that its path shows either the old state or the complete new content. The data
 * goes to a temporary file next to the target, is synced, and is then moved into place in one
 * step. CreateNew refuses an existing path; otherwise an existing file is replaced. A failure
 * after the temporary file has been created unlinks it again.
 */
#include "fs/atomic_write.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "fs/utils.h"

namespace tolva::fs {

namespace {

// Writes the temporary file; returns its path.
base::Result<std::string> writeTemp(const std::string& target, std::string_view data, mode_t perm,
                                    std::optional<mode_t> exact_mode) {
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Same directory as the target, because rename cannot cross file systems: "/etc/a.conf" gives
  // "/etc/.a.conf.tmp-" plus the random part.
  std::string temp = dir + "." + base + ".tmp-" + GenerateRandomString(6);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, perm);
  if (fd < 0) return std::unexpected(base::ErrnoError("create " + temp, errno));
  // errno is passed in by value, before close and unlink can change it.
  auto fail = [&](const std::string& what, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(base::ErrnoError(what + " " + temp, err));
  };
  // The umask trims the mode given to open but not the one given to fchmod.
  if (exact_mode && ::fchmod(fd, *exact_mode) != 0) return fail("chmod", errno);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("write", errno);
    done += static_cast<size_t>(n);
  }
  // Must precede the rename, or a crash could leave the final name on data that never reached the
  // disk.
  if (::fsync(fd) != 0) return fail("sync", errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(base::ErrnoError("close " + temp, err));
  }
  return temp;
}

// Moves `temp` to `path` unless something exists there.
base::Status moveIntoPlaceNoReplace(const std::string& temp, const std::string& path) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return {};
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {  // the file system cannot do it: a hard link is just as exclusive
    if (::link(temp.c_str(), path.c_str()) == 0) {
      ::unlink(temp.c_str());
      return {};
    }
    err = errno;
  }
  ::unlink(temp.c_str());
  return std::unexpected(base::ErrnoError("create " + path, err));
}

}  // namespace

base::Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t perm, WriteMode mode) {
  if (mode == WriteMode::CreateNew) {
    struct stat st {};
    // lstat counts a dangling symlink as existing. This check spares the write; the exclusive move
    // still catches a path created meanwhile.
    if (::lstat(path.c_str(), &st) == 0) return std::unexpected(base::ErrnoError("create " + path, EEXIST));
    auto temp = writeTemp(path, data, perm, std::nullopt);
    if (!temp) return std::unexpected(temp.error());
    return moveIntoPlaceNoReplace(*temp, path);
  }
  std::string target = path;
  // Follows a symlink, so the link survives and the file behind it is replaced. For a missing path
  // realpath fails and `path` is used as given.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  std::optional<mode_t> keep;
  // An existing file's mode wins over `perm`.
  if (struct stat st {}; ::stat(target.c_str(), &st) == 0) keep = st.st_mode & 07777;
  auto temp = writeTemp(target, data, perm, keep);
  if (!temp) return std::unexpected(temp.error());
  if (::rename(temp->c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp->c_str());
    return std::unexpected(base::ErrnoError("rename " + *temp + " to " + target, err));
  }
  return {};
}

}  // namespace tolva::fs
