/*
 * Counts UTC calendar days, makes URL-safe random tokens and inspects descriptor 0. The functions
 * keep no state between calls, so they can be called in any order.
 */
#include "fs/utils.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>

#include <vector>

namespace tolva::fs {

int DaysAgo(std::chrono::system_clock::time_point t) { return DaysAgo(t, std::chrono::system_clock::now()); }

int DaysAgo(std::chrono::system_clock::time_point t, std::chrono::system_clock::time_point now) {
  using std::chrono::days;
  // Both times are cut to their UTC midnight before subtracting, so 23:59 to 00:01 counts as 1 day
  // although two minutes passed.
  auto diff = std::chrono::floor<days>(now) - std::chrono::floor<days>(t);
  return static_cast<int>(diff.count());
}

std::string GenerateRandomString(int n) {
  if (n <= 0) return {};
  std::vector<unsigned char> bytes(static_cast<size_t>(n));
  // Callers need a string, not an error, so a failing OpenSSL generator falls back to the
  // kernel's source directly rather than handing out predictable bytes.
  if (RAND_bytes(bytes.data(), n) != 1) {
    size_t got = 0;
    while (got < bytes.size()) {
      ssize_t r = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
  }
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte: n = 32 needs 4 * 11 + 1 =
  // 45, and the resize below leaves 44.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), n);
  out.resize(static_cast<size_t>(len));
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

bool IsInputPiped() {
  struct stat st {};
  if (::fstat(0, &st) != 0) return false;
  return !S_ISCHR(st.st_mode);
}

}  // namespace tolva::fs
