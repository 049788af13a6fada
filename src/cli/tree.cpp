#include "cli/tree.h"

#include "cli/actions.h"

namespace tolva::cli {

Options& GetOptions() {
  static Options options;
  return options;
}

std::string JoinLines(std::initializer_list<const char*> lines) {
  std::string out;
  bool first = true;
  for (const char* line : lines) {
    if (!first) out += '\n';
    out += line;
    first = false;
  }
  return out;
}

namespace {

const char* kRepoHelp =
    "Which repo you want Tolva to work on (defaults to current working directory), example format: "
    "drumlin/tolva-cli";
const char* kParallelHelp = "Number of parallel sessions to create for the same task (1-5)";
const char* kNewJsonHelp = "Print the created sessions as a JSON array on standard output, for scripts and jq";

std::string RootExample() {
  return JoinLines({
      "tolva # Launch the TUI",
      "",
      "# Create a session (defaults to current working directory's repository)",
      "tolva new \"write unit tests\"",
      "",
      "# Create a session for a specific repository",
      "tolva new --repo quillon/linux \"write unit tests\"",
      "",
      "# Create 3 parallel sessions for the same task",
      "tolva new --repo quillon/linux --parallel 3 \"write unit tests\"",
      "",
      "# List all sessions",
      "tolva remote list --session",
      "",
      "# List all repos",
      "tolva remote list --repo",
      "",
      "# Pull the result of a session",
      "tolva remote pull --session 123456",
      "",
      "# Pull and apply the patch to the local repository",
      "tolva remote pull --session 123456 --apply",
      "",
      "# Teleport to a session (clone repo + checkout branch + apply patch, or apply to existing repo)",
      "tolva teleport 123456",
      "",
      "# Create multiple sessions for each task in TODO.md",
      "cat TODO.md | while IFS= read -r line; do\\",
      "  tolva new \"$line\";\\",
      "done",
      "",
      "# Create a session based on the first issue assigned to @me",
      "gh issue list --assignee @me --limit 1 --json title | jq -r '.[0].title' | tolva new",
      "",
      "# Use Velmo CLI to analyze GitHub issues and send the hardest one to Tolva",
      "velmo -p \"find the most tedious issue, print it verbatim\\n$(gh issue list --assignee @me)\" | tolva new",
  });
}

Command RemoteCommand(Options& o) {
  Command list{
      .use = "list",
      .short_help = "List remote sessions or repos",
      .example = "tolva remote list --session",
      .flags = {{"repo", "List all the repos connected to Tolva", &o.list_repo},
                {"session", "List all the remote sessions", &o.list_session},
                {"json", "Print the list as a JSON array on standard output, for scripts and jq", &o.json}},
      .run = RemoteListAction,
  };
  Command create{
      .use = "new",
      .short_help = "Assign a new session to Tolva in a remote VM",
      .example = JoinLines({
          "# Create a session using the current working directory's repository",
          "tolva remote new --session \"add the solarized dark theme\"",
          "",
          "# Create a session for a specific repository",
          "tolva remote new --repo drumlin/tolva-cli --session \"add the solarized dark theme\"",
          "",
          "# Create 3 parallel sessions for the same task",
          "tolva remote new --repo drumlin/tolva-cli --session \"add the solarized dark theme\" --parallel 3",
      }),
      .flags = {{"repo", kRepoHelp, &o.repo},
                {"session",
                 "Create a Tolva session based on your task, you may use pipe like 'cat task.md | tolva remote new "
                 "--repo drumlin/tolva-cli'",
                 &o.new_session},
                {"parallel", kParallelHelp, &o.parallel},
                {"json", kNewJsonHelp, &o.json}},
      .run = RemoteNewAction,
  };
  Command pull{
      .use = "pull",
      .short_help = "Pull the result of a remote session",
      .example = JoinLines({"tolva remote pull --session 123456", "tolva remote pull --session 123456 --apply"}),
      .flags = {{"session", "The ID of the session you want to pull", &o.pull_session},
                {"apply", "Apply the patch to the local repository", &o.apply}},
      .run = RemotePullAction,
  };
  Command show{
      .use = "show <session_id>",
      .short_help = "Review the latest patch of a remote session side by side",
      .example = JoinLines({
          "# Review the patch of a session: files on the left, old and new lines side by side",
          "tolva remote show 123456",
          "",
          "# Keys: n/p next/previous hunk, ]/[ next/previous file, w changed words, a aligned rows,",
          "# s syntax colours, esc or q to quit",
      }),
      .args = {ArgRule::Exactly, 1},
      .run = RemoteShowAction,
  };
  return Command{
      .use = "remote",
      .short_help = "Interact with remote sessions, e.g. new/list/pull",
      .children = {list, create, pull, show},
  };
}

}  // namespace

Command BuildCommandTree() {
  Options& o = GetOptions();
  Command root{
      .use = "tolva",
      .short_help = "A CLI for Tolva, the asynchronous coding agent from Halvic.",
      .example = RootExample(),
      .args = {ArgRule::None},
      .flags = {{"theme", "Which theme to use, dark/light", &o.theme, true},
                {"hybrid", "Use the hybrid mode - the mode from the future", &o.hybrid, true, true},
                {"future", "Use the version from the future - same as the 'hybrid' flag", &o.future, true, true}},
      .run = RootAction,
      .uses_local_context = true,
  };
  root.children.push_back(RemoteCommand(o));
  root.children.push_back(Command{
      .use = "new",
      .short_help = "Assign a new session to Tolva (defaults to current working directory)",
      .example = JoinLines({
          "# Create a session using the current working directory's repository",
          "tolva new \"add the solarized dark theme\"",
          "",
          "# Create a session for a specific repository",
          "tolva new --repo drumlin/tolva-cli \"add the solarized dark theme\"",
          "",
          "# Create 3 parallel sessions for the same task",
          "tolva new --repo drumlin/tolva-cli --parallel 3 \"add the solarized dark theme\"",
          "",
          "# Pipe input as the session description",
          "cat TODO.md | tolva new",
      }),
      .flags = {{"repo", kRepoHelp, &o.repo}, {"parallel", kParallelHelp, &o.parallel}, {"json", kNewJsonHelp, &o.json}},
      .run = NewAction,
  });
  root.children.push_back(Command{
      .use = "login",
      .short_help = "Login your Halvic account to use Tolva",
      .flags = {{"no-launch-browser", "Don't automatically open browser, use manual code entry instead",
                 &o.no_launch_browser}},
      .run = LoginAction,
  });
  root.children.push_back(Command{
      .use = "logout",
      .short_help = "Logout your Halvic account",
      .run = LogoutAction,
  });
  root.children.push_back(Command{
      .use = "version",
      .short_help = "Show the version",
      .run = VersionAction,
  });
  root.children.push_back(Command{
      .use = "teleport <session_id>",
      .short_help = "Clone repository and apply session changes (or apply to existing repo)",
      .example = JoinLines({
          "tolva teleport 123456",
          "",
          "# This command will:",
          "# - If not in a working directory: clone the repo, checkout the session's starting branch, and apply the "
          "patch",
          "# - If in a working directory: it will apply the patch to the current repository if it matches the "
          "session's repository",
          "",
      }),
      .args = {ArgRule::Exactly, 1},
      .run = TeleportAction,
  });
  return root;
}

}  // namespace tolva::cli
