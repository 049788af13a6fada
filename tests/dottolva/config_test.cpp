/*
 * Checks how settings are loaded from config.yaml, fall back to defaults and are saved again. The
 * fixture supplies a temporary home and captures the log, so outcomes are read from the file on
 * disk, from CurrentConfig and from the log records. PrepareTolvaDir runs first because it settles
 * the state directory. LoadConfig then finds out whether a file exists, and SaveConfig follows
 * that finding: it creates a new file if none was found and rewrites the existing one otherwise.
 * The two ways of saving log different messages and fail differently.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "dottolva/dottolva_testing.h"

namespace dottolva = tolva::dottolva;
using namespace tolva::testing;
using tolva::base::log::Level;
namespace stdfs = std::filesystem;

class ConfigTest : public DotTolvaTest {};

TEST_F(ConfigTest, FirstRunCreatesTheFileWithExactlyTheDefaults) {
  dottolva::PrepareTolvaDir();
  dottolva::LoadConfig();
  // The path in this record is the state directory, not the config file that the save messages
  // name.
  EXPECT_EQ(only("No config file found, creating a new one").attrs.dump(), R"({"path":")" + stateDir() + R"("})");
  EXPECT_FALSE(stdfs::exists(configPath()));  // nothing is written before the save
  auto loaded = only("Loaded config");
  EXPECT_EQ(loaded.level, Level::Info);
  // The log shows the settings under their field names, such as FetchLimit, while the file uses
  // fetch_limit.
  EXPECT_EQ(loaded.attrs.dump(),
            R"({"config":{"Theme":"dark","RequestConfig":{"ListSessionConfig":{"FetchLimit":50}},)"
            R"("DisplayConfig":{"NewSessionViewConfig":{"RepoPerPage":10}}}})");

  dottolva::SaveConfig();
  EXPECT_EQ(ReadAll(configPath()), kDefaultConfigFile);
  struct stat st {};
  ASSERT_EQ(::stat(configPath().c_str(), &st), 0);
  // The fixture sets the umask to 022, so the mode does not depend on the shell that runs the
  // tests.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(only("Config is saved as").attrs.dump(), R"({"path":")" + configPath() + R"("})");
}

TEST_F(ConfigTest, ExistingFileIsReadAndEveryKeyIsKeptOnSave) {
  dottolva::PrepareTolvaDir();
  // This input mixes key case, quotes a number, leaves out the display settings and adds a section
  // that the defaults do not have, so the save below shows what happens to each.
  WriteAll(configPath(),
           "# my settings\n"
           "theme: light\n"
           "request_config:\n"
           "  list_session_config:\n"
           "    fetch_limit: \"25\"\n"
           "Experimental:\n"
           "  Flags: [a, b]\n"
           "  Level: 3\n");
  ::chmod(configPath().c_str(), 0600);
  dottolva::LoadConfig();
  EXPECT_EQ(only("Use existing config file").attrs.dump(), R"({"path":")" + configPath() + R"("})");
  const auto& config = dottolva::CurrentConfig();
  EXPECT_EQ(config.Theme, "light");
  EXPECT_EQ(config.RequestConfig.ListSessionConfig.FetchLimit, 25);  // quoted numbers are accepted
  EXPECT_EQ(config.DisplayConfig.NewSessionViewConfig.RepoPerPage, 10);
  // Key lookup ignores case: the file says theme, this asks for Theme, and the Set below uses
  // theme again.
  EXPECT_EQ(dottolva::ConfigStore().GetString("Theme"), "light");

  dottolva::ConfigStore().Set("theme", "dark");  // the interface switches the theme
  dottolva::SaveConfig();
  // The save writes the whole file anew: keys in lower case and sorted, four spaces of indent, the
  // missing repo_per_page filled in and the comment gone. The store keeps the value as it was
  // read, so fetch_limit retains its quotes even though CurrentConfig holds the number 25.
  EXPECT_EQ(ReadAll(configPath()),
            "display_config:\n"
            "    new_session_view_config:\n"
            "        repo_per_page: 10\n"
            "experimental:\n"
            "    flags: [a, b]\n"
            "    level: 3\n"
            "request_config:\n"
            "    list_session_config:\n"
            "        fetch_limit: \"25\"\n"
            "theme: dark\n");
  struct stat st {};
  ASSERT_EQ(::stat(configPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the user's own permissions stay
  EXPECT_EQ(only("Config is saved to").attrs.dump(), R"({"path":")" + configPath() + R"("})");
}

TEST_F(ConfigTest, UnreadableContentFallsBackToDefaultsAndIsOverwrittenOnSave) {
  struct Case {
    const char* name;
    const char* content;
  } cases[] = {
      {"syntax error", "theme: [dark\nrequest_config: {\n"},
      {"not a mapping", "- theme\n- dark\n"},
  };
  for (const auto& c : cases) {
    // The fixture resets the package once per test, so each case has to do it again. The home
    // directory and the captured log carry over from the case before.
    dottolva::ResetForTesting();
    dottolva::PrepareTolvaDir();
    WriteAll(configPath(), c.content);
    // The log still holds the records of earlier cases, so the check is for one more than before.
    size_t errors = logs_.find("Unknown error when loading config file").size();
    dottolva::LoadConfig();
    auto recs = logs_.find("Unknown error when loading config file");
    ASSERT_EQ(recs.size(), errors + 1) << c.name;
    EXPECT_EQ(recs.back().level, Level::Error);
    EXPECT_EQ(keys(recs.back()), "err,");
    EXPECT_EQ(dottolva::CurrentConfig().Theme, "dark") << c.name;
    EXPECT_EQ(dottolva::CurrentConfig().RequestConfig.ListSessionConfig.FetchLimit, 50) << c.name;

    dottolva::ConfigStore().Set("theme", "light");
    dottolva::SaveConfig();
    std::string want = kDefaultConfigFile;
    // The expected file is the default one with a single line changed; 11 is the length of the
    // text being replaced, theme: dark.
    want.replace(want.find("theme: dark"), 11, "theme: light");
    EXPECT_EQ(ReadAll(configPath()), want) << c.name;
    // The hand edits are not lost: a copy sits beside the file, and the log says where.
    auto kept = logs_.find("Kept a copy of the unreadable config file");
    ASSERT_FALSE(kept.empty()) << c.name;
    std::string copy = kept.back().attrs["path"].get<std::string>();
    EXPECT_EQ(stdfs::path(copy).parent_path(), stdfs::path(configPath()).parent_path());
    EXPECT_EQ(ReadAll(copy), c.content) << c.name;
    EXPECT_EQ(kept.back().level, Level::Warn);
  }
  // The second case's copy did not overwrite the first one's.
  EXPECT_EQ(ReadAll(configPath() + ".unreadable"), cases[0].content);
  // When the plain .unreadable name is taken, a number is added to it.
  EXPECT_EQ(ReadAll(configPath() + ".unreadable.1"), cases[1].content);
}

TEST_F(ConfigTest, ValuesOfTheWrongKindAreReportedAndKeepTheirDefaults) {
  dottolva::PrepareTolvaDir();
  WriteAll(configPath(),
           "theme: light\n"
           "request_config: {list_session_config: {fetch_limit: lots}}\n"
           "display_config: {new_session_view_config: {repo_per_page: [1]}}\n");
  dottolva::LoadConfig();
  // There is exactly one record for two bad values, and its text must name both keys. Decoding
  // therefore has to carry on after the first mismatch, which is also why the valid theme still
  // takes effect.
  auto rec = only("Failed to unmarshal config");
  EXPECT_EQ(rec.level, Level::Error);
  std::string err = rec.attrs["err"].get<std::string>();
  EXPECT_NE(err.find("fetch_limit"), std::string::npos) << err;
  EXPECT_NE(err.find("repo_per_page"), std::string::npos) << err;
  const auto& config = dottolva::CurrentConfig();
  EXPECT_EQ(config.Theme, "light");
  EXPECT_EQ(config.RequestConfig.ListSessionConfig.FetchLimit, 50);
  EXPECT_EQ(config.DisplayConfig.NewSessionViewConfig.RepoPerPage, 10);
  EXPECT_EQ(only("Loaded config").attrs["config"]["Theme"], "light");
}

TEST_F(ConfigTest, NoHomeDirectoryMeansDefaultsAndAFailedSave) {
  ScopedEnv no_home("HOME", std::nullopt);
  // Clearing HOME is not enough, because the home directory can also come from the passwd lookup.
  // TearDown removes this replacement again.
  tolva::fs::SetPasswdHomeLookupForTesting([] { return std::nullopt; });
  dottolva::PrepareTolvaDir();
  dottolva::LoadConfig();
  EXPECT_EQ(only("No config file found, creating a new one").attrs.dump(), R"({"path":""})");
  EXPECT_EQ(dottolva::CurrentConfig().Theme, "dark");
  dottolva::SaveConfig();
  auto rec = only("Failed to save config as");
  EXPECT_EQ(rec.level, Level::Error);
  EXPECT_EQ(keys(rec), "path,err,");
  // The state directory is empty here, so the joined path is just /config.yaml.
  EXPECT_EQ(rec.attrs["path"], "/config.yaml");
  // Nothing is attempted at the root of the file system.
  EXPECT_NE(rec.attrs["err"].get<std::string>().find("state directory is unknown"), std::string::npos);
}

TEST_F(ConfigTest, ATolvaFileInsteadOfADirectoryFailsOnlyAtTheSave) {
  // A regular file now occupies the place of the state directory. Loading treats that as having no
  // config file and starts from the defaults, so the problem surfaces only when the save has to
  // create a file below it.
  WriteAll(stateDir(), "a file");
  dottolva::PrepareTolvaDir();
  dottolva::LoadConfig();
  EXPECT_EQ(logs_.find("No config file found, creating a new one").size(), 1u);
  dottolva::SaveConfig();
  auto rec = only("Failed to save config as");
  EXPECT_EQ(rec.attrs["path"], configPath());
  EXPECT_EQ(ReadAll(stateDir()), "a file");
}

TEST_F(ConfigTest, SaveAsNeverOverwritesAFileThatAppearedMeanwhile) {
  dottolva::PrepareTolvaDir();
  dottolva::LoadConfig();  // no file yet
  WriteAll(configPath(), "theme: written by someone else\n");
  // Loading found no file, so this save may only create one. Meeting an existing file it must fail
  // with File exists and leave the content alone.
  dottolva::SaveConfig();
  auto rec = only("Failed to save config as");
  EXPECT_NE(rec.attrs["err"].get<std::string>().find("File exists"), std::string::npos);
  EXPECT_EQ(ReadAll(configPath()), "theme: written by someone else\n");
  EXPECT_TRUE(logs_.find("Config is saved as").empty());
}

TEST_F(ConfigTest, FailedRewriteIsLoggedWithErrorAndPath) {
  dottolva::PrepareTolvaDir();
  WriteAll(configPath(), "theme: light\n");
  dottolva::LoadConfig();
  // A file was found at load time, so the save takes the rewrite path and logs its failure under
  // another message than a failed creation. The missing directory is not made again.
  stdfs::remove_all(stateDir());  // the directory vanished while the interface ran
  dottolva::SaveConfig();
  auto rec = only("Failed to write config");
  EXPECT_EQ(rec.level, Level::Error);
  EXPECT_EQ(keys(rec), "err,path,");
  EXPECT_EQ(rec.attrs["path"], configPath());
}

TEST_F(ConfigTest, AnEmptyFileIsAFileWithNoValues) {
  dottolva::PrepareTolvaDir();
  WriteAll(configPath(), "");
  dottolva::LoadConfig();
  // An empty file must count as existing. If it were taken for missing, the save would try to
  // create it and fail, as it does for a file that appears after loading.
  EXPECT_EQ(logs_.find("Use existing config file").size(), 1u);
  dottolva::SaveConfig();
  EXPECT_EQ(ReadAll(configPath()), kDefaultConfigFile);
  EXPECT_EQ(logs_.find("Config is saved to").size(), 1u);
}
