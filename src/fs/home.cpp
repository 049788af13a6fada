/*
 * Takes the home directory from HOME if that is set and not empty, otherwise from a passwd lookup
 * that can be replaced. HomeDir copies the replacement under the mutex and calls the copy after
 * releasing it, so the lookup runs without holding the lock.
 */
#include "fs/home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace tolva::fs {

namespace {

std::mutex g_mu;
std::function<std::optional<std::string>()>& lookupOverride() {
  static auto* fn = new std::function<std::optional<std::string>()>();
  return *fn;
}

std::optional<std::string> passwdHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no size, hence the fallback.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == ERANGE) buf.resize(buf.size() * 2);
  if (found == nullptr || found->pw_dir == nullptr) return std::nullopt;
  // pw_dir points into buf, so the text is copied out.
  return std::string(found->pw_dir);
}

}  // namespace

base::Result<std::string> HomeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
  std::function<std::optional<std::string>()> lookup;
  {
    std::lock_guard lock(g_mu);
    lookup = lookupOverride();
  }
  std::optional<std::string> dir = lookup ? lookup() : passwdHome();
  if (!dir || dir->empty()) return base::Fail("$HOME is not defined and the account has no home directory");
  return *dir;
}

void SetPasswdHomeLookupForTesting(std::function<std::optional<std::string>()> lookup) {
  std::lock_guard lock(g_mu);
  lookupOverride() = std::move(lookup);
}

}  // namespace tolva::fs
