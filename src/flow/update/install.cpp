/*
 * Takes one file out of a .tar.gz held in memory, swaps an executable on disk for new content, and
 * supplies a SHA-256 digest and the running program's path. ExtractFromTarGz inflates the whole
 * archive through Gunzip before it walks the tar blocks, so the size limit applies to everything
 * inflated, not just to the wanted file. ReplaceExecutable writes a temporary file completely and
 * then renames it over the target. None of these functions compares a digest; that is left to the
 * caller.
 */
#include "flow/update/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <fmt/format.h>
#include <openssl/sha.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>

namespace tolva::flow::update {

namespace {

// The error code is a parameter so that callers can save errno before their cleanup calls
// overwrite it.
base::Error SysError(std::string_view op, const std::string& path, int err) {
  return base::Error(fmt::format("{} {}: {}", op, path, std::strerror(err)));
}

std::string UniqueSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  if (::getentropy(bytes, sizeof bytes) != 0) {
    auto seed = static_cast<unsigned long>(::getpid()) ^ static_cast<unsigned long>(std::time(nullptr));
    for (auto& b : bytes) b = static_cast<unsigned char>(seed >>= 3);
  }
  std::string out;
  // sizeof counts the terminating NUL, hence the minus one, which leaves 62 characters. A byte of
  // 200 gives 200 % 62 = 14, the letter "o".
  for (unsigned char b : bytes) out += kChars[b % (sizeof kChars - 1)];
  return out;
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  std::string out;
  out.reserve(2 * SHA256_DIGEST_LENGTH);
  // Two lower-case digits a byte, with a leading zero where needed (10 gives "0a"), so the result
  // always has 64 characters. Compare it with lower-case text.
  for (unsigned char b : digest) out += fmt::format("{:02x}", b);
  return out;
}

namespace {

// Inflates a whole gzip stream held in memory, refusing to produce more than `max` bytes.
base::Result<std::string> Gunzip(std::string_view data, size_t max) {
  if (data.size() < 2 || static_cast<unsigned char>(data[0]) != 0x1f || static_cast<unsigned char>(data[1]) != 0x8b) {
    return base::Fail("failed to create gzip reader: gzip: invalid header");
  }
  z_stream zs{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer and check the
  // trailer's checksum.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return base::Fail("failed to create gzip reader: zlib unavailable");
  std::string out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  char buf[64 * 1024];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    // When the input is used up before the stream ends, inflate can make no progress and returns
    // Z_BUF_ERROR, which leaves the loop here instead of going round for ever.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      std::string why = zs.msg != nullptr ? zs.msg : (rc == Z_BUF_ERROR ? "unexpected EOF" : "corrupt data");
      inflateEnd(&zs);
      return base::Fail(fmt::format("error reading tar header: gzip: {}", why));
    }
    size_t got = sizeof buf - zs.avail_out;
    // out.size() never exceeds max, so the subtraction cannot wrap. Testing before the append
    // means that no more than max bytes are ever kept.
    if (got > max - out.size()) {
      inflateEnd(&zs);
      std::string limit = max % (1 << 20) == 0 ? fmt::format("{} MiB", max >> 20) : fmt::format("{} bytes", max);
      return base::Fail(fmt::format("error reading tar header: gzip: the archive inflates to more than {}", limit));
    }
    out.append(buf, got);
  }
  inflateEnd(&zs);
  return out;
}

std::string_view Field(std::string_view block, size_t offset, size_t length) {
  std::string_view f = block.substr(offset, length);
  return f.substr(0, f.find('\0'));
}

// Tar sizes are octal text, or big-endian binary when the first byte has its top bit set.
std::optional<uint64_t> ParseSize(std::string_view f) {
  if (!f.empty() && (static_cast<unsigned char>(f[0]) & 0x80)) {
    uint64_t v = static_cast<unsigned char>(f[0]) & 0x7f;
    for (size_t i = 1; i < f.size(); ++i) v = (v << 8) | static_cast<unsigned char>(f[i]);
    return v;
  }
  // Leading spaces and NULs are skipped, and the first one after a digit ends the number: "0000017
  // " gives 15. A blank field gives 0.
  uint64_t v = 0;
  bool digits = false;
  for (char c : f) {
    if (c == ' ' || c == '\0') {
      if (digits) break;
      continue;
    }
    if (c < '0' || c > '7') return std::nullopt;
    v = v * 8 + static_cast<uint64_t>(c - '0');
    digits = true;
  }
  return v;
}

// The "path" record of a pax extended header, if any.
std::optional<std::string> PaxPath(std::string_view records) {
  while (!records.empty()) {
    size_t space = records.find(' ');
    if (space == std::string_view::npos) break;
    // A record's length counts its own digits, the space and the newline. In "17 path=bin/tool\n"
    // the space is at 2, so 17 - 2 - 2 = 13 characters follow it, "path=bin/tool". Text that is no
    // number gives 0, which the next test turns away, so the loop always moves forward.
    size_t len = std::strtoul(std::string(records.substr(0, space)).c_str(), nullptr, 10);
    if (len <= space || len > records.size()) break;
    std::string_view record = records.substr(space + 1, len - space - 2);  // without the newline
    if (record.starts_with("path=")) return std::string(record.substr(5));
    records.remove_prefix(len);
  }
  return std::nullopt;
}

}  // namespace

base::Result<std::string> ExtractFromTarGz(std::string_view archive, std::string_view name, size_t max_inflated) {
  auto tar = Gunzip(archive, max_inflated);
  if (!tar) return std::unexpected(tar.error());
  std::string_view rest = *tar;
  std::optional<std::string> long_name;
  constexpr size_t kBlock = 512;
  while (rest.size() >= kBlock) {
    std::string_view header = rest.substr(0, kBlock);
    if (header.find_first_not_of('\0') == std::string_view::npos) break;  // end-of-archive marker
    auto size = ParseSize(header.substr(124, 12));
    if (!size) return base::Fail("error reading tar header: archive/tar: invalid tar header");
    // Checked before rounding up to whole blocks, which would wrap around for a huge size.
    if (*size > rest.size() - kBlock) return base::Fail("error reading tar header: unexpected EOF");
    // File data fills whole blocks: a size of 700 takes 1024 bytes. The second test is needed
    // because the padding may be missing even when the data itself fits.
    uint64_t padded = (*size + kBlock - 1) / kBlock * kBlock;
    if (padded > rest.size() - kBlock) return base::Fail("error reading tar header: unexpected EOF");
    std::string_view body = rest.substr(kBlock, static_cast<size_t>(*size));
    rest.remove_prefix(kBlock + static_cast<size_t>(padded));

    char type = header[156];
    if (type == 'x') {
      long_name = PaxPath(body);
      continue;
    }
    if (type == 'L') {
      long_name = std::string(body.substr(0, body.find('\0')));
      continue;
    }
    if (type == 'g') continue;
    std::string path;
    // A name from an "x" or "L" entry belongs to the next file entry alone. It is cleared after
    // use, or every later entry would carry it too.
    if (long_name) {
      path = *long_name;
      long_name.reset();
    } else {
      std::string_view prefix = Field(header, 345, 155);
      bool ustar = header.substr(257, 5) == "ustar";
      path = (ustar && !prefix.empty() ? std::string(prefix) + "/" : std::string()) + std::string(Field(header, 0, 100));
    }
    // The whole path must equal name, so "dist/tool" does not match "tool"; the first match wins.
    // Directories and links have other type codes and are passed over. body points into tar, which
    // ends with this function, so the content is copied out.
    if ((type == '0' || type == '\0' || type == '7') && path == name) return std::string(body);
  }
  return base::Fail(fmt::format("binary file '{}' not found in the archive", name));
}

base::Status ReplaceExecutable(const std::string& path, std::string_view content) {
  std::filesystem::path target(path);
  std::string dir = target.parent_path().string();
  std::string base = target.filename().string();
  // The new file starts in the target's own directory because rename cannot cross file systems.
  // mkostemp replaces the six X characters in this string, so fresh afterwards holds the real
  // name.
  std::string fresh = (target.parent_path() / ("." + base + ".new-XXXXXX")).string();

  // mkstemp creates the file exclusively under a name no one else has: a second update running
  // at the same time, or a link planted under a guessable name, cannot share it.
  int fd = ::mkostemp(fresh.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(SysError("open", fresh, errno));
  size_t done = 0;
  // write may take fewer bytes than it was offered, so the loop goes on from done; a call
  // interrupted by a signal is simply repeated.
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close and unlink may change errno.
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

  // A second name for the old executable keeps it reachable until the new one is in place.
  std::string old;
  // Only EEXIST draws another suffix, up to eight times. Any other link failure, as on a file
  // system without hard links, leaves backed_up false, and the replacement goes on without a
  // second name.
  bool backed_up = false;
  for (int attempt = 0; attempt < 8 && !backed_up; ++attempt) {
    old = (target.parent_path() / ("." + base + ".old-" + UniqueSuffix())).string();
    backed_up = ::link(path.c_str(), old.c_str()) == 0;
    if (!backed_up && errno != EEXIST) break;
  }
  // rename swaps the name in one step, so path leads to either the old file or the complete new
  // one. If it fails, the old executable is still in place and only the extra names are removed.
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
  // Linux keeps this link, which gives the full path however the program was started. Once the
  // running file has been replaced, the link text ends in " (deleted)", so read the path before
  // calling ReplaceExecutable.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return base::Fail(ec.message());
  return p.string();
}

}  // namespace tolva::flow::update
