#include "flow/update/install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace tolva::flow::update {

namespace {

base::Error SysError(std::string_view op, const std::string& path, int err) {
  return base::Error(fmt::format("{} {}: {}", op, path, std::strerror(err)));
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  std::string out;
  out.reserve(2 * SHA256_DIGEST_LENGTH);
  for (unsigned char b : digest) out += fmt::format("{:02x}", b);
  return out;
}

base::Result<std::string> ExtractFromTarGz(std::string_view archive, std::string_view name) {
  if (archive.size() < 2 || static_cast<unsigned char>(archive[0]) != 0x1f ||
      static_cast<unsigned char>(archive[1]) != 0x8b) {
    return base::Fail("failed to create gzip reader: gzip: invalid header");
  }
  std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), archive.data(), archive.size()) != ARCHIVE_OK) {
    return base::Fail(fmt::format("failed to create gzip reader: {}", archive_error_string(reader.get())));
  }
  for (;;) {
    struct archive_entry* entry = nullptr;
    int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
      return base::Fail(fmt::format("error reading tar header: {}", archive_error_string(reader.get())));
    }
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr || name != path) continue;
    std::string content;
    char buf[64 * 1024];
    for (;;) {
      la_ssize_t n = archive_read_data(reader.get(), buf, sizeof buf);
      if (n < 0) return base::Fail(fmt::format("error reading tar entry: {}", archive_error_string(reader.get())));
      if (n == 0) break;
      content.append(buf, static_cast<size_t>(n));
    }
    return content;
  }
  return base::Fail(fmt::format("binary file '{}' not found in the archive", name));
}

base::Status ReplaceExecutable(const std::string& path, std::string_view content) {
  std::filesystem::path target(path);
  std::string dir = target.parent_path().string();
  std::string base = target.filename().string();
  std::string fresh = (target.parent_path() / ("." + base + ".new")).string();
  std::string old = (target.parent_path() / ("." + base + ".old")).string();

  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return std::unexpected(SysError("open", fresh, errno));
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = errno;
      ::close(fd);
      ::unlink(fresh.c_str());
      return std::unexpected(SysError("write", fresh, err));
    }
    done += static_cast<size_t>(n);
  }
  // The mode is set explicitly: a truncated leftover keeps its old bits otherwise.
  if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(fresh.c_str());
    return std::unexpected(SysError("write", fresh, err));
  }

  ::unlink(old.c_str());
  // A second name for the old executable keeps it reachable until the new one is in place.
  bool backed_up = ::link(path.c_str(), old.c_str()) == 0;
  if (::rename(fresh.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(fresh.c_str());
    if (backed_up) ::unlink(old.c_str());
    return std::unexpected(SysError("rename", fresh, err));
  }
  if (backed_up) ::unlink(old.c_str());
  // Make the rename durable before telling the user the update is done.
  if (int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

base::Result<std::string> ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return base::Fail(ec.message());
  return p.string();
}

}  // namespace tolva::flow::update
