// The desktop secret store (freedesktop.org Secret Service on the D-Bus session bus), behind a
// small interface so that token storage can be tested without one.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tolva::auth {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret of the item for `service` and `user`; an error when there is none or the store
  // cannot be reached.
  virtual base::Result<std::string> Get(std::string_view service, std::string_view user) = 0;
  // Creates the item in the default collection or replaces its secret.
  virtual base::Status Set(std::string_view service, std::string_view user, std::string_view secret) = 0;
  // Deletes the item; an error when there is none or the store cannot be reached.
  virtual base::Status Delete(std::string_view service, std::string_view user) = 0;
};

// How long one call to the secret store may take before it is given up.
inline constexpr std::chrono::seconds kSecretStoreTimeout{10};

// The Secret Service through libsecret. Without a session bus every call fails at once rather
// than starting one, and every call is abandoned after `timeout`, so a missing or stuck
// secret-store daemon never blocks the program.
std::shared_ptr<SecretStore> NewKeyringStore(std::chrono::milliseconds timeout = kSecretStoreTimeout);

// The label the item is created with.
std::string ItemLabel(std::string_view service, std::string_view user);

}  // namespace tolva::auth
