// The real secret store where there is none: it must fail at once, or within its time limit,
// and token storage must fall back to the file.
#include "auth/secret_store.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "auth_testing.h"

namespace tolva::auth::testing {
namespace {

using tolva::testing::ModeOf;

class NoSecretStore : public AuthTest {
 protected:
  std::optional<ScopedEnv> bus_;
  std::optional<ScopedEnv> runtime_;
};

TEST_F(NoSecretStore, WithoutASessionBusTheFileIsUsed) {
  bus_.emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  runtime_.emplace("XDG_RUNTIME_DIR", tmp_.path());  // no bus socket in it
  TokenStorage storage(NewKeyringStore(), getCredentialPath);
  Token token{.AccessToken = "acc-file", .RefreshToken = "ref-file"};
  ASSERT_TRUE(storage.Save(token));
  EXPECT_EQ(ModeOf(credPath()), 0600u);
  auto back = storage.Load();
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, token);
  auto miss = logged("Failed to find key in the keyring, trying file fallback");
  ASSERT_EQ(miss.size(), 1u);
  EXPECT_EQ(miss[0].attrs["err"], "the secret store is not available: no D-Bus session bus");
}

TEST_F(NoSecretStore, ABusAddressWithNothingBehindItFails) {
  bus_.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (tmp_ / "no-such-socket"));
  auto store = NewKeyringStore();
  EXPECT_FALSE(store->Get("tolva-cli", "default"));
  EXPECT_FALSE(store->Set("tolva-cli", "default", "x"));
  EXPECT_FALSE(store->Delete("tolva-cli", "default"));
}

TEST_F(NoSecretStore, ABusThatNeverAnswersIsGivenUp) {
  // A socket that accepts connections and never says a word.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = tmp_ / "silent-bus";
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  bus_.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);

  auto store = NewKeyringStore(std::chrono::milliseconds(300));
  auto got = store->Get("tolva-cli", "default");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "the secret store did not answer within 300 ms");
  ::close(fd);
}

}  // namespace
}  // namespace tolva::auth::testing
