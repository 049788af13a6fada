/*
 * Exercises saving, loading and removing a token across two places: the secret store, tried first,
 * and a credential file used as fallback. The fixture's fake store can be switched off through its
 * available flag, which pushes storage to the file. Besides results and file contents, the tests
 * pin the log messages and their order, since these show which place was tried and why it was
 * left.
 */
#include "auth/storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "auth_testing.h"

namespace tolva::auth::testing {
namespace {

using tolva::testing::ModeOf;
using tolva::testing::ReadAll;
using tolva::testing::WriteAll;

// Carries an expiry as well as the strings, so a round trip also shows that the time survives
// encoding and decoding.
const Token kToken{.AccessToken = "acc-1", .TokenType = "Bearer", .RefreshToken = "ref-1",
                   .Expiry = flow::Time(std::chrono::seconds(1'800'000'000)), .ExpiresIn = 3600};

class Storage : public AuthTest {};

// A save that succeeds in the secret store must not leave a second copy of the token on disk.
TEST_F(Storage, SecretStoreRoundTripWritesNoFile) {
  ASSERT_TRUE(storage().Save(kToken));
  EXPECT_EQ(secrets_->items.at("tolva-cli/default"), EncodeToken(kToken));
  EXPECT_FALSE(std::filesystem::exists(credPath()));
  auto back = storage().Load();
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, kToken);
  EXPECT_EQ(logged("Successfully saved token to system keyring").size(), 1u);
}

TEST_F(Storage, WithoutSecretStoreTheFileTakesOverWithMode0600) {
  secrets_->available = false;
  ::mode_t old = ::umask(0);  // even a permissive umask must not widen the file
  auto st = storage().Save(kToken);
  ::umask(old);
  // Checked only after the umask has been restored: a failed ASSERT returns from the test at once,
  // and the umask belongs to the whole process.
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(ReadAll(credPath()), EncodeToken(kToken));  // exactly the JSON, no line break
  EXPECT_EQ(ModeOf(credPath()), 0600u);

  auto back = storage().Load();
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, kToken);
  // The full sequence shows that Save and Load each try the secret store first and turn to the
  // file only after it fails.
  EXPECT_EQ(messages(), (std::vector<std::string>{"Failed to save to keyring, using file fallback",
                                                  "Successfully saved token to file fallback",
                                                  "Failed to find key in the keyring, trying file fallback",
                                                  "Successfully loaded token from file fallback"}));
  auto miss = logged("Failed to find key in the keyring, trying file fallback").at(0);
  EXPECT_EQ(miss.attrs["key"], "default");
  EXPECT_NE(miss.attrs["err"].get<std::string>(), "");
  EXPECT_EQ(logged("Successfully loaded token from file fallback").at(0).attrs["path"], credPath());
}

// The mode given when opening a file applies only if the file is created. One that already exists
// with 0644 keeps it unless Save narrows it explicitly.
TEST_F(Storage, AFileWithWiderModeIsNarrowedTo0600) {
  secrets_->available = false;
  WriteAll(credPath(), "old");
  ::chmod(credPath().c_str(), 0644);
  ASSERT_TRUE(storage().Save(kToken));
  EXPECT_EQ(ModeOf(credPath()), 0600u);
  EXPECT_EQ(ReadAll(credPath()), EncodeToken(kToken));
}

// The file is neither updated nor deleted, so an older token can remain there. Load does not reach
// it while the secret store holds an entry.
TEST_F(Storage, SavingToTheSecretStoreLeavesAnEarlierFileAlone) {
  WriteAll(credPath(), "earlier");
  ASSERT_TRUE(storage().Save(kToken));
  EXPECT_EQ(ReadAll(credPath()), "earlier");
}

// The fallback covers a secret that cannot be fetched, not one that is damaged. The single log
// message shows that Load stops there and never tries the valid file.
TEST_F(Storage, UnreadableSecretIsAnErrorEvenWithAGoodFile) {
  secrets_->items["tolva-cli/default"] = "{not json";
  WriteAll(credPath(), EncodeToken(kToken));
  auto t = storage().Load();
  ASSERT_FALSE(t);
  EXPECT_EQ(messages(), (std::vector<std::string>{"Failed to unmarshal token from keyring"}));
  EXPECT_EQ(logged("Failed to unmarshal token from keyring").at(0).level, base::log::Level::Error);
}

// The logged err and the returned error must be the same text, so the log and the caller tell one
// story.
TEST_F(Storage, UnreadableFile) {
  secrets_->available = false;
  WriteAll(credPath(), "garbage");
  auto t = storage().Load();
  ASSERT_FALSE(t);
  auto rec = logged("Failed to unmarshal token from file");
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].level, base::log::Level::Error);
  EXPECT_EQ(rec[0].attrs["err"], t.error().message());
}

// A cut or edited token file must not put the parser's quote of it, part of a secret, in the log.
TEST_F(Storage, DamagedTokenIsNeverQuotedInTheLog) {
  secrets_->available = false;
  const std::string secret = "ya29.SECRETtokenVALUE0123456789";
  const std::string damaged[] = {
      R"({"access_token":")" + secret,                        // cut short
      R"({"access_token":")" + secret + R"(" "expiry":1})",   // a missing comma
      "\x01" + secret,
  };
  // Each text breaks the parser in a different way: a string that never ends, a missing separator
  // after the secret, and a control byte before any JSON.
  for (const auto& text : damaged) {
    WriteAll(credPath(), text);
    auto t = storage().Load();
    ASSERT_FALSE(t);
    auto rec = logged("Failed to unmarshal token from file");
    ASSERT_FALSE(rec.empty());
    // The log keeps growing over the rounds of this loop, so the newest record is the one that
    // belongs to this text.
    std::string err = rec.back().attrs["err"].get<std::string>();
    EXPECT_EQ(err.find("SECRET"), std::string::npos) << err;
    EXPECT_EQ(t.error().message().find("SECRET"), std::string::npos) << t.error().message();
    // The byte position must survive, as it is what remains for finding the damage once the quoted
    // text is left out.
    EXPECT_NE(err.find("at byte "), std::string::npos) << err;
  }
}

// The file is the last place tried, so its read error, which names the file, is what the caller
// sees rather than the secret store's miss.
TEST_F(Storage, NoTokenAnywhereIsTheFileReadError) {
  auto t = storage().Load();
  ASSERT_FALSE(t);
  EXPECT_NE(t.error().message().find("oauth_creds.json"), std::string::npos) << t.error().message();
  auto rec = logged("Failed to read token from file");
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].attrs["path"], credPath());
  EXPECT_EQ(rec[0].attrs["err"], t.error().message());
}

// Both copies go, whichever one Load would have used; otherwise a leftover file could bring the
// login back once the secret store is empty. Nothing is logged when both deletions succeed.
TEST_F(Storage, RemoveClearsBothPlaces) {
  secrets_->items["tolva-cli/default"] = EncodeToken(kToken);
  WriteAll(credPath(), EncodeToken(kToken));
  storage().Remove();
  EXPECT_TRUE(secrets_->items.empty());
  EXPECT_FALSE(std::filesystem::exists(credPath()));
  EXPECT_TRUE(messages().empty());
}

// A failed deletion in the secret store must not keep Remove from trying the file. Both misses are
// logged, in the order the places are tried.
TEST_F(Storage, RemoveWithNothingStoredLogsAndCarriesOn) {
  storage().Remove();
  EXPECT_EQ(messages(), (std::vector<std::string>{"Failed to delete from keyring (may not exist)",
                                                  "Failed to delete token file (may not exist)"}));
  EXPECT_EQ(logged("Failed to delete token file (may not exist)").at(0).attrs["path"], credPath());
}

// Without a cache directory there is no path for the fallback. Save passes that error on unchanged
// once the secret store has failed, while Remove logs it under a message of its own.
TEST_F(Storage, UnknownCacheDirectory) {
  dottolva::ResetForTesting();  // nothing prepared: the cache directory is unknown
  auto path = getCredentialPath();
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().message(), "credential cache path not found");

  secrets_->available = false;
  auto st = storage().Save(kToken);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "credential cache path not found");
  storage().Remove();
  EXPECT_EQ(logged("Failed to get credential path for deletion").size(), 1u);
}

TEST_F(Storage, FileThatCannotBeWritten) {
  secrets_->available = false;
  // A directory in the way makes the write fail even for root, which would ignore permission bits.
  std::filesystem::create_directory(credPath());  // a directory where the file should go
  auto st = storage().Save(kToken);
  ASSERT_FALSE(st);
  auto rec = logged("Failed to write token to file");
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].level, base::log::Level::Error);
  EXPECT_EQ(rec[0].attrs["path"], credPath());
}

}  // namespace
}  // namespace tolva::auth::testing
