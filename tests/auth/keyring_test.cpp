// The real secret store, run under a private D-Bus session with an unlocked keyring
// (scripts/with-keyring). Without a session bus these tests skip themselves.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>

#include "auth/storage.h"
#include "auth_testing.h"

namespace tolva::auth::testing {
namespace {

using tolva::testing::ReadAll;
using tolva::testing::WriteAll;

// Expiry and ExpiresIn are set as well, so the round trip through the keyring covers more than the
// strings.
const Token kToken{.AccessToken = "acc-keyring", .TokenType = "Bearer", .RefreshToken = "ref-keyring",
                   .Expiry = flow::Time(std::chrono::seconds(1'900'000'000)), .ExpiresIn = 3599};

// Runs TokenStorage over the real keyring while the home directory and the log capture still come
// from AuthTest. The entry is shared by the tests, so it is deleted both before and after each
// one.
class Keyring : public AuthTest {
 protected:
  void SetUp() override {
    if (!HasPrivateKeyring()) GTEST_SKIP() << kNeedsKeyring;
    AuthTest::SetUp();
    keyring_ = NewKeyringStore();
    // Calls the store directly, because TokenStorage::Remove would log its failure and upset the
    // tests that compare messages.
    keyring_->Delete(kKeyringService, kKeyringUser);  // a clean slate; it may not exist
  }
  void TearDown() override {
    // gtest runs TearDown even after a skip in SetUp, and keyring_ is still null then.
    if (keyring_) keyring_->Delete(kKeyringService, kKeyringUser);
    AuthTest::TearDown();
  }
  // Builds a new TokenStorage on each call, so a Load has to get the token from the keyring and
  // not from the object that saved it.
  TokenStorage real() { return TokenStorage(keyring_, getCredentialPath); }

  std::shared_ptr<SecretStore> keyring_;
};

TEST_F(Keyring, SaveLoadRemove) {
  ASSERT_TRUE(real().Save(kToken));
  // A save the keyring accepts must not leave a copy in the fallback file.
  EXPECT_FALSE(std::filesystem::exists(credPath()));
  auto back = real().Load();
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, kToken);

  // Saving again replaces the one item.
  Token second = kToken;
  second.AccessToken = "acc-second";
  ASSERT_TRUE(real().Save(second));
  EXPECT_EQ(real().Load()->AccessToken, "acc-second");

  real().Remove();
  auto gone = keyring_->Get(kKeyringService, kKeyringUser);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "secret not found in keyring");
  EXPECT_FALSE(real().Load());
}

TEST_F(Keyring, TheItemCarriesTheServiceTheUserAndTheLabel) {
  ASSERT_TRUE(keyring_->Set(kKeyringService, kKeyringUser, "secret-text"));
  GError* error = nullptr;
  // The table has no free functions, so the literals put in it are not freed with it; that is why
  // casting away their const does no harm.
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, const_cast<char*>("service"), const_cast<char*>("tolva-cli"));
  g_hash_table_insert(attrs, const_cast<char*>("username"), const_cast<char*>("default"));
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  ASSERT_NE(service, nullptr);
  // SECRET_SEARCH_ALL is needed for the count below: without it libsecret returns just the first
  // match and duplicates would go unseen.
  GList* items = secret_service_search_sync(service, nullptr, attrs, SECRET_SEARCH_ALL, nullptr, &error);
  ASSERT_EQ(g_list_length(items), 1u);
  auto* item = static_cast<SecretItem*>(items->data);
  gchar* label = secret_item_get_label(item);
  EXPECT_STREQ(label, "Password for 'default' on 'tolva-cli'");
  GHashTable* got = secret_item_get_attributes(item);
  // Exactly two attributes: an extra one, such as the schema name libsecret can add, would make it
  // three.
  EXPECT_EQ(g_hash_table_size(got), 2u);
  EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(got, "service")), "tolva-cli");
  EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(got, "username")), "default");
  g_hash_table_unref(got);
  g_free(label);
  // Frees the list and the item in it, so it has to come after the last use of item.
  g_list_free_full(items, g_object_unref);
  g_object_unref(service);
  g_hash_table_unref(attrs);
}

TEST_F(Keyring, ACorruptEntryIsAnErrorEvenWithAGoodFile) {
  ASSERT_TRUE(keyring_->Set(kKeyringService, kKeyringUser, "{corrupt"));
  // The file holds a good token, so a wrong fall-back to it would make Load succeed. The log
  // checks below show that the file was not even tried.
  WriteAll(credPath(), EncodeToken(kToken));
  auto t = real().Load();
  ASSERT_FALSE(t);
  EXPECT_EQ(logged("Failed to unmarshal token from keyring").size(), 1u);
  EXPECT_TRUE(logged("Failed to read token from file").empty());
  EXPECT_TRUE(logged("Successfully loaded token from file fallback").empty());
}

TEST_F(Keyring, RemovingWhatIsNotThereIsLoggedOnly) {
  real().Remove();
  // Removal goes on to the file after the keyring delete has failed, and reports both.
  EXPECT_EQ(messages(), (std::vector<std::string>{"Failed to delete from keyring (may not exist)",
                                                  "Failed to delete token file (may not exist)"}));
}

}  // namespace
}  // namespace tolva::auth::testing
