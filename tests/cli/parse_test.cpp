/*
 * Checks how a command line becomes a chosen command, its arguments, a help mark and flag values.
 * Each case builds a fresh command tree, hands Parse a full argv including the program name, and
 * reads either the returned invocation or the error text. The values of flags land in the shared
 * Options behind GetOptions rather than in the invocation, so they have to be reset before each
 * parse, which constructing a Tree does.
 */
#include "cli/parse.h"

#include <gtest/gtest.h>

#include "cli/actions.h"
#include "cli/help.h"
#include "cli/tree.h"

using namespace tolva::cli;

namespace {

// The member initialiser builds root before the constructor body resets the options and adds the
// help and completion commands. The options are shared by all trees, so constructing another Tree
// wipes what an earlier parse wrote.
struct Tree {
  Command root = BuildCommandTree();
  Tree() {
    GetOptions() = Options{};
    AddHelpAndCompletion(root);
  }
};

}  // namespace

TEST(Parse, ChoosesCommandAndCollectsArguments) {
  // The path is the chain of command names from the root, joined by spaces. A bare -- ends the
  // flags and is dropped, so what follows it is an argument even with leading dashes. Asking for
  // help lifts the argument count check: teleport --help passes, while teleport alone is an error
  // in the next test.
  struct Case {
    std::vector<std::string> argv;
    std::string path;
    std::vector<std::string> args;
    bool help;
  } cases[] = {
      {{"tolva"}, "tolva", {}, false},
      {{"tolva", "new", "write", "unit tests"}, "tolva new", {"write", "unit tests"}, false},
      {{"tolva", "new", "--", "--looks-like-a-flag"}, "tolva new", {"--looks-like-a-flag"}, false},
      {{"tolva", "remote"}, "tolva remote", {}, false},
      {{"tolva", "remote", "list", "ignored"}, "tolva remote list", {"ignored"}, false},
      {{"tolva", "version", "x", "y"}, "tolva version", {"x", "y"}, false},
      {{"tolva", "teleport", "abc"}, "tolva teleport", {"abc"}, false},
      {{"tolva", "new", "--help"}, "tolva new", {}, true},
      {{"tolva", "remote", "pull", "-h"}, "tolva remote pull", {}, true},
      {{"tolva", "teleport", "--help"}, "tolva teleport", {}, true},
      {{"tolva", "help", "remote", "list"}, "tolva help", {"remote", "list"}, false},
      {{"tolva", "completion", "bash"}, "tolva completion bash", {}, false},
      // Words after the command are its arguments even when they name other commands.
      {{"tolva", "new", "help", "me", "--repo", "a/b", "version"}, "tolva new", {"help", "me", "version"}, false},
      {{"tolva", "--theme", "light", "new", "remote"}, "tolva new", {"remote"}, false},
  };
  for (const auto& c : cases) {
    // A tree for each case keeps --repo or --theme from one case out of the next.
    Tree t;
    auto inv = Parse(t.root, c.argv);
    // gtest evaluates the streamed message only on failure, so inv.error() is not touched when a
    // value is present.
    ASSERT_TRUE(inv.has_value()) << c.argv.back() << ": " << inv.error().message();
    EXPECT_EQ(CommandPath(inv->path), c.path);
    EXPECT_EQ(inv->args, c.args) << c.path;
    EXPECT_EQ(inv->help, c.help) << c.path;
  }
}

TEST(Parse, ErrorsForUnknownWordsFlagsAndCounts) {
  // Whether a stray word is an error depends on the command: tolva and remote reject it as an
  // unknown command, while teleport counts its arguments. Flags are known per command too, so
  // --repo is refused at the root although new accepts it.
  struct Case {
    std::vector<std::string> argv;
    std::string error;
  } cases[] = {
      {{"tolva", "bogus"}, "unknown command \"bogus\" for \"tolva\""},
      {{"tolva", "write unit tests"}, "unknown command \"write unit tests\" for \"tolva\""},
      {{"tolva", "remote", "bogus"}, "unknown command \"bogus\" for \"tolva remote\""},
      {{"tolva", "teleport"}, "accepts 1 arg(s), received 0"},
      {{"tolva", "teleport", "a", "b"}, "accepts 1 arg(s), received 2"},
      {{"tolva", "new", "--bogus"}, "unknown flag: --bogus"},
      {{"tolva", "remote", "list", "--apply"}, "unknown flag: --apply"},
      {{"tolva", "--repo", "x"}, "unknown flag: --repo"},
  };
  for (const auto& c : cases) {
    Tree t;
    auto inv = Parse(t.root, c.argv);
    ASSERT_FALSE(inv.has_value()) << c.error;
    EXPECT_EQ(inv.error().message(), c.error);
  }
  // These flags are known to their command, but their value is missing or cannot be converted.
  struct Bad {
    std::vector<std::string> argv;
    std::string error;
  } bad_values[] = {
      {{"tolva", "new", "--parallel", "three"}, "invalid argument \"three\" for \"--parallel\" flag: expected a whole number"},
      {{"tolva", "new", "--parallel"}, "flag needs an argument: --parallel"},
      {{"tolva", "--theme"}, "flag needs an argument: --theme"},
  };
  for (const auto& c : bad_values) {
    Tree t;
    auto inv = Parse(t.root, c.argv);
    ASSERT_FALSE(inv.has_value()) << c.error;
    EXPECT_EQ(inv.error().message(), c.error);
  }
}

TEST(Parse, FlagsWriteSharedVariablesAndPersistentFlagsWorkEverywhere) {
  Tree t;
  auto inv = Parse(t.root, {"tolva", "remote", "new", "--repo", "a/b", "--parallel", "3", "--session", "task",
                            "--theme", "light", "--future"});
  ASSERT_TRUE(inv.has_value()) << inv.error().message();
  const Options& o = GetOptions();
  EXPECT_EQ(o.repo, "a/b");
  EXPECT_EQ(o.parallel, 3);
  EXPECT_EQ(o.new_session, "task");
  EXPECT_EQ(o.theme, "light");
  EXPECT_TRUE(o.future);
  EXPECT_FALSE(o.hybrid);
  // The given set records which flags were typed, so a flag left at its default can be told from
  // one set to that same value.
  EXPECT_TRUE(inv->given.contains("theme"));
  EXPECT_FALSE(inv->given.contains("hybrid"));

  // Building the second tree resets the shared options. That is why theme and parallel are back at
  // dark and 1 below, although the first parse set light and 3.
  Tree t2;
  ASSERT_TRUE(Parse(t2.root, {"tolva", "new", "--repo=c/d", "words"}).has_value());
  EXPECT_EQ(GetOptions().repo, "c/d");
  EXPECT_EQ(GetOptions().theme, "dark");
  EXPECT_EQ(GetOptions().parallel, 1);
}
