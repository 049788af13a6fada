// Where the OAuth token is kept between runs: the desktop secret store first, a file in the
// cache directory where the secret store cannot be used.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "auth/secret_store.h"
#include "auth/token.h"
#include "base/error.h"

namespace tolva::auth {

// The secret-store item that holds the token.
inline constexpr const char* kKeyringService = "tolva-cli";
inline constexpr const char* kKeyringUser = "default";

// The fallback file's path in the cache directory, or "credential cache path not found" while
// the cache directory is unknown.
base::Result<std::string> getCredentialPath();

class TokenStorage {
 public:
  using PathFinder = std::function<base::Result<std::string>()>;

  TokenStorage(std::shared_ptr<SecretStore> secrets, PathFinder credential_path);

  // The token from the secret store, or from the file when the secret store has none or cannot
  // be reached. An unreadable secret is an error even when the file is good.
  base::Result<Token> Load() const;
  base::Result<Token> LoadFromFile() const;
  // Stores the token in the secret store, or in the file when that fails.
  base::Status Save(const Token& token) const;
  // Writes the file atomically; it is always left with mode 0600.
  base::Status SaveToFile(const Token& token) const;
  // Removes the token from both places, best effort.
  void Remove() const;

 private:
  std::shared_ptr<SecretStore> secrets_;
  PathFinder credential_path_;
};

// The program's storage: the desktop secret store and the file of getCredentialPath().
const TokenStorage& DefaultTokenStorage();

base::Result<Token> loadToken();
base::Result<Token> loadTokenFromFile();
base::Status saveToken(const Token& token);
base::Status saveTokenToFile(const Token& token);
void RemoveSavedToken();

}  // namespace tolva::auth
