/*
 * Renders help from the real command tree and compares it with expected text, in full for one
 * command and by fragments elsewhere. RenderHelp takes the path from the root down to the command,
 * which is how it can tell the command's own flags from the global ones and print the full usage
 * line. Each test resets the shared options before it builds the tree, so values set by other
 * tests do not carry over. Many fragments include the line breaks and spaces around them, so
 * changes to layout fail as well as changes to wording.
 */
#include "cli/help.h"

#include <gtest/gtest.h>

#include "cli/actions.h"
#include "cli/tree.h"

using namespace tolva::cli;

namespace {
// Returns a reference into the parent's children, so the tree must outlive it. An unknown name
// throws, which fails the test at once instead of rendering the wrong command.
const Command& Child(const Command& c, const std::string& name) {
  for (const Command& child : c.children) {
    if (child.name() == name) return child;
  }
  throw std::runtime_error("no command " + name);
}
}  // namespace

TEST(Help, RootListsCommandsAlphabeticallyWithExamplesAndNoHiddenFlags) {
  GetOptions() = Options{};
  Command root = BuildCommandTree();
  AddHelpAndCompletion(root);
  // Help and completion are added first, because both must appear in the command list.
  std::string help = RenderHelp({&root});

  EXPECT_EQ(help.rfind("A CLI for Tolva, the asynchronous coding agent from Halvic.\n\nUsage:\n  tolva [flags]\n  tolva [command]\n\nExamples:\ntolva # Launch the TUI\n\n# Create a session", 0), 0u) << help;
  EXPECT_NE(help.find("cat TODO.md | while IFS= read -r line; do\\\n  tolva new \"$line\";\\\ndone\n"), std::string::npos);
  EXPECT_NE(help.find("print it verbatim\\n$(gh issue list --assignee @me)\" | tolva new\n\nAvailable Commands:\n"), std::string::npos);

  std::vector<size_t> order;
  for (const char* name : {"completion", "help", "login", "logout", "new", "remote", "teleport", "version"}) {
    // The newline, the two spaces before the name and the space after it tie the match to a row of
    // the command list, so that a mention such as "tolva new" in the examples does not count.
    auto at = help.find(std::string("\n  ") + name + " ");
    ASSERT_NE(at, std::string::npos) << name;
    order.push_back(at);
  }
  // The names above are in alphabetical order, so rising positions mean that the list is too.
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_NE(help.find("--theme string   Which theme to use, dark/light (default \"dark\")"), std::string::npos);
  // Neither word may appear anywhere in the text, neither as a flag nor in a description.
  EXPECT_EQ(help.find("hybrid"), std::string::npos);
  EXPECT_EQ(help.find("future"), std::string::npos);
}

TEST(Help, SubcommandShowsOwnAndGlobalFlags) {
  GetOptions() = Options{};
  Command root = BuildCommandTree();
  const Command& remote = Child(root, "remote");
  const Command& pull = Child(remote, "pull");
  // Compared in full to fix the layout. Flags are sorted by name, with --3way before --apply, and
  // only help has a short form. Descriptions line up three spaces after the longest flag, here
  // "--session string". The global flags are aligned separately, so --theme has its own column.
  EXPECT_EQ(RenderHelp({&root, &remote, &pull}),
            "Pull the result of a remote session\n\n"
            "Usage:\n  tolva remote pull [flags]\n\n"
            "Examples:\ntolva remote pull --session 123456\ntolva remote pull --session 123456 --apply\n\n"
            "Flags:\n"
            "      --3way             Where the patch does not apply as it is, merge it three-way: conflicts get markers "
            "and git stages what it merges (with --apply)\n"
            "      --apply            Apply the patch to the local repository\n"
            "      --check            Only check that the patch applies cleanly and list what it would change; nothing "
            "is touched (with --apply or --revert)\n"
            "  -h, --help             help for pull\n"
            "      --revert           Undo the session's most recent patch applied by tolva, if it reverses cleanly\n"
            "      --session string   The ID of the session you want to pull\n\n"
            "Global Flags:\n"
            "      --theme string   Which theme to use, dark/light (default \"dark\")\n");

  const Command& teleport = Child(root, "teleport");
  std::string help = RenderHelp({&root, &teleport});
  // A command that takes an argument shows its placeholder before [flags].
  EXPECT_NE(help.find("Usage:\n  tolva teleport <session_id> [flags]\n"), std::string::npos);
  // The example ends with an empty line, so the text ends in a newline before the flags.
  EXPECT_NE(help.find("session's repository\n\n\nFlags:"), std::string::npos) << help;

  const Command& list = Child(remote, "list");
  EXPECT_NE(RenderHelp({&root, &remote, &list})
                .find("      --json            Print the list as a JSON array on standard output, for scripts and jq\n"),
            std::string::npos);

  const Command& create = Child(root, "new");
  EXPECT_NE(RenderHelp({&root, &create})
                .find("--json             Print the created sessions as a JSON array on standard output, for scripts and jq\n"),
            std::string::npos);
  // The type name follows the flag, and a default is added at the end of the description, after
  // the allowed range.
  EXPECT_NE(RenderHelp({&root, &create}).find("--parallel int     Number of parallel sessions to create for the same task (1-5) (default 1)"),
            std::string::npos);
}

TEST(Help, WaitingAndListingByStatusAreDocumented) {
  GetOptions() = Options{};
  Command root = BuildCommandTree();
  const Command& remote = Child(root, "remote");
  std::string remote_help = RenderHelp({&root, &remote});
  // The names are padded to a common width: list, new, pull, show and wait are at most four
  // letters long, which leaves two spaces after wait.
  EXPECT_NE(remote_help.find("\n  wait  Wait until sessions complete, fail or are cancelled\n"), std::string::npos)
      << remote_help;
  const Command& wait = Child(remote, "wait");
  std::string help = RenderHelp({&root, &remote, &wait});
  // The dots after the placeholder show that several session ids can be given.
  EXPECT_NE(help.find("Usage:\n  tolva remote wait <session_id>... [flags]\n"), std::string::npos) << help;
  EXPECT_NE(help.find("--timeout string   Stop waiting after this long, e.g. 90s, 30m or 1h30m (exit status 124)\n"),
            std::string::npos)
      << help;
  // The example relies on the exit status: the shell starts the pull only if the wait returned 0.
  EXPECT_NE(help.find("tolva remote wait 123456 && tolva remote pull --session 123456 --apply\n"), std::string::npos);

  const Command& list = Child(remote, "list");
  std::string list_help = RenderHelp({&root, &remote, &list});
  // The status names are shown here as titles, while completion offers them in lower case with
  // underscores, such as in_progress.
  EXPECT_NE(list_help.find("(Queued, Planning, Awaiting Plan Approval, Awaiting User Feedback, In Progress, Completed, "
                           "Failed, Cancelled)"),
            std::string::npos)
      << list_help;
  EXPECT_NE(list_help.find("--limit int"), std::string::npos);

  // Sessions can be created from the root and from under remote, and both commands must document
  // waiting. The pointers refer into the tree, which outlives the loop.
  for (const Command* create : {&Child(root, "new"), &Child(remote, "new")}) {
    // For the second command this path leaves out remote, so the checks below look only at the
    // example and the flag, not at the usage line.
    std::string text = RenderHelp({&root, create});
    EXPECT_NE(text.find("\n\n# Create a session and wait until it ends (exit status 0 when it completed)\ntolva "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("--wait "), std::string::npos);
  }
}
