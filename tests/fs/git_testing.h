// Real git repositories in temporary directories for the git utility's tests.
#pragma once

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/context.h"
#include "fs/command.h"
#include "fs/fs_testing.h"

namespace tolva::testing {

// Runs git in `dir`, failing the test when git fails; returns the trimmed standard output.
inline std::string Git(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "git");
  auto out = fs::Run(base::Context(), args, {.dir = dir});
  EXPECT_TRUE(out.ok()) << fmt::format("{}", fmt::join(args, " ")) << "\n" << out.Stderr;
  std::string s = out.Stdout;
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// A directory for repositories, with a private git configuration (HOME points inside it).
class GitSandbox {
 public:
  GitSandbox()
      : home_("HOME", tmp_ / "home"),
        global_("GIT_CONFIG_GLOBAL", tmp_ / "home/.gitconfig"),
        system_("GIT_CONFIG_NOSYSTEM", "1") {
    std::filesystem::create_directories(tmp_ / "home");
    WriteAll(tmp_ / "home/.gitconfig",
             "[user]\n\tname = Test\n\temail = test@example.invalid\n[init]\n\tdefaultBranch = main\n"
             "[protocol \"file\"]\n\tallow = always\n");
  }

  // A new repository at `rel` with one commit of README.
  std::string NewRepo(const std::string& rel) {
    std::string dir = tmp_ / rel;
    std::filesystem::create_directories(dir);
    Git(dir, {"init", "-q"});
    WriteAll(dir + "/README", "hello\n");
    Git(dir, {"add", "README"});
    Git(dir, {"commit", "-q", "-m", "first"});
    return dir;
  }

  // A bare repository at `remote_rel` holding one commit, and a clone of it at `clone_rel`
  // whose "origin" is that bare repository. Returns the clone's path.
  std::string NewClone(const std::string& remote_rel, const std::string& clone_rel) {
    std::string seed = NewRepo("seed of " + remote_rel);
    Git(tmp_.path(), {"clone", "-q", "--bare", seed, tmp_ / remote_rel});
    Git(tmp_.path(), {"clone", "-q", tmp_ / remote_rel, tmp_ / clone_rel});
    return tmp_ / clone_rel;
  }

  // Adds a commit changing `file`; returns its id.
  static std::string Commit(const std::string& dir, const std::string& file, const std::string& content) {
    WriteAll(dir + "/" + file, content);
    Git(dir, {"add", "--", file});
    Git(dir, {"commit", "-q", "-m", "change " + file});
    return Git(dir, {"rev-parse", "HEAD"});
  }

  std::string path(const std::string& rel) const { return tmp_ / rel; }

 private:
  TempDir tmp_;
  ScopedEnv home_, global_, system_;
};

}  // namespace tolva::testing
