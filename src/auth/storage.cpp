/*
 * Keeps one token in either of two places, an entry in the secret store or a JSON file. Load and
 * Save try the store first and turn to the file only when the store call fails, while Remove tries
 * both. Both places hold the same text, since they share EncodeToken and DecodeToken. The class
 * keeps nothing but the store and the path finder, and the free functions at the end all run on
 * one shared instance.
 */
#include "auth/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/log.h"
#include "dottolva/dottolva.h"
#include "fs/atomic_write.h"

namespace tolva::auth {

namespace log = base::log;

namespace {

constexpr mode_t kFileMode = 0600;

base::Result<std::string> readFile(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of programs this process may exec while the file is open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(base::ErrnoError("open " + path, errno));
  std::string data;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal that arrives before any data makes read fail with EINTR; nothing was consumed, so
    // the read is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return std::unexpected(base::ErrnoError("read " + path, err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace

base::Result<std::string> getCredentialPath() {
  const std::string& cache = dottolva::CacheDir();
  if (cache.empty()) return base::Fail("credential cache path not found");
  // A cache directory of "/tmp/c" gives "/tmp/c/oauth_creds.json".
  return cache + "/oauth_creds.json";
}

TokenStorage::TokenStorage(std::shared_ptr<SecretStore> secrets, PathFinder credential_path)
    : secrets_(std::move(secrets)), credential_path_(std::move(credential_path)) {}

base::Result<Token> TokenStorage::Load() const {
  auto secret = secrets_->Get(kKeyringService, kKeyringUser);
  // An absent entry and an unreachable store are treated alike here: both lead to the file.
  if (!secret) {
    log::Debug("Failed to find key in the keyring, trying file fallback", "key", kKeyringUser, "err", secret.error());
    return LoadFromFile();
  }
  auto token = DecodeToken(*secret);
  if (!token) {
    log::Error("Failed to unmarshal token from keyring", "err", token.error());
    return std::unexpected(token.error());
  }
  return token;
}

base::Result<Token> TokenStorage::LoadFromFile() const {
  // The finder is asked on each call and its answer is not kept, so a path that could not be found
  // earlier may be found now.
  auto path = credential_path_();
  if (!path) return std::unexpected(path.error());
  auto text = readFile(*path);
  if (!text) {
    log::Debug("Failed to read token from file", "path", *path, "err", text.error());
    return std::unexpected(text.error());
  }
  auto token = DecodeToken(*text);
  if (!token) {
    log::Error("Failed to unmarshal token from file", "err", token.error());
    return std::unexpected(token.error());
  }
  log::Debug("Successfully loaded token from file fallback", "path", *path);
  return token;
}

base::Status TokenStorage::Save(const Token& token) const {
  // The store's error is only logged; the caller sees the outcome of the file write instead.
  if (auto st = secrets_->Set(kKeyringService, kKeyringUser, EncodeToken(token)); !st) {
    log::Debug("Failed to save to keyring, using file fallback", "err", st.error());
    return SaveToFile(token);
  }
  log::Debug("Successfully saved token to system keyring");
  return {};
}

base::Status TokenStorage::SaveToFile(const Token& token) const {
  auto path = credential_path_();
  if (!path) return std::unexpected(path.error());
  // Captures `path` by reference and dereferences it, so it may be used only after the check
  // above.
  auto fail = [&](base::Error err) -> base::Status {
    log::Error("Failed to write token to file", "path", *path, "err", err);
    return std::unexpected(std::move(err));
  };
  // A file left readable by others is narrowed before the token goes in, so the new content is
  // never readable by anyone but the owner.
  if (::chmod(path->c_str(), kFileMode) != 0 && errno != ENOENT) return fail(base::ErrnoError("chmod " + *path, errno));
  if (auto st = fs::WriteFileAtomic(*path, EncodeToken(token), kFileMode, fs::WriteMode::Replace); !st)
    return fail(st.error());
  // A new file got 0600 less the umask; make it exactly 0600.
  if (::chmod(path->c_str(), kFileMode) != 0) return fail(base::ErrnoError("chmod " + *path, errno));
  log::Debug("Successfully saved token to file fallback", "path", *path);
  return {};
}

void TokenStorage::Remove() const {
  // A failure here must not end the function, or a token held in the file would stay behind.
  if (auto st = secrets_->Delete(kKeyringService, kKeyringUser); !st)
    log::Debug("Failed to delete from keyring (may not exist)", "err", st.error());
  auto path = credential_path_();
  if (!path) {
    log::Debug("Failed to get credential path for deletion", "err", path.error());
    return;
  }
  if (::unlink(path->c_str()) != 0)
    log::Debug("Failed to delete token file (may not exist)", "path", *path, "err", base::ErrnoError("remove " + *path, errno));
}

const TokenStorage& DefaultTokenStorage() {
  // Built on first use, and once only even if several threads arrive together.
  static const TokenStorage storage(NewKeyringStore(), getCredentialPath);
  return storage;
}

base::Result<Token> loadToken() { return DefaultTokenStorage().Load(); }
base::Result<Token> loadTokenFromFile() { return DefaultTokenStorage().LoadFromFile(); }
base::Status saveToken(const Token& token) { return DefaultTokenStorage().Save(token); }
base::Status saveTokenToFile(const Token& token) { return DefaultTokenStorage().SaveToFile(token); }
void RemoveSavedToken() { DefaultTokenStorage().Remove(); }

}  // namespace tolva::auth
