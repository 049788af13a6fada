/*
 * Describes the command line as a tree of Command values. Each flag declared here holds a pointer
 * into the one Options object, which parsing fills and the actions later read through GetOptions,
 * so the tree carries no flag values itself. Several commands bind the same field, for example
 * json in list, wait and both creation commands, which works because one run chooses one command.
 */
#include "cli/tree.h"

#include "cli/actions.h"
#include "flow/task_states.h"

namespace tolva::cli {

// Built on first use and kept until the process ends, so the pointers stored in the flags stay
// valid while the commands run. Callers get the live object, not a copy: a change made through one
// reference is seen through the others.
Options& GetOptions() {
  static Options options;
  return options;
}

// Newlines go between lines only: "a", "" and "b" give a, an empty line, then b. An empty last
// entry therefore leaves the result ending in a newline, and an empty list gives an empty string.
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

// Wording shared by commands that offer the same flag, such as new and remote new, so that their
// help cannot drift apart.
const char* kRepoHelp =
    "Which repo you want Tolva to work on (defaults to current working directory), example format: "
    "drumlin/tolva-cli";
const char* kParallelHelp = "Number of parallel sessions to create for the same task (1-5)";
const char* kCheckHelp =
    "Only check that the patch applies cleanly and list what it would change; nothing is touched";
const char* kThreeWayHelp =
    "Where the patch does not apply as it is, merge it three-way: conflicts get markers and git stages what it merges";
const char* kNewJsonHelp = "Print the created sessions as a JSON array on standard output, for scripts and jq";
const char* kWaitHelp =
    "Wait until the sessions end, printing each status change; exit status 0 when all completed, 1 otherwise";
const char* kTimeoutHelp = "Stop waiting after this long, e.g. 90s, 30m or 1h30m (exit status 124)";
const char* kNotifyHelp = "Ring the bell and ask the terminal for a desktop notification when a session ends";

// `--wait` and its options on a creation command, and an example line that uses it.
void AddWaiting(Command& create, Options& o, const char* example) {
  // Flags and example are appended to what create already holds, so its own example has to be set
  // before the call; assigning it later would drop the text added here.
  create.flags.push_back({"wait", kWaitHelp, &o.wait});
  // One side of + must be a std::string, as two char pointers cannot be added. The suffix is for
  // creation commands, where the timeout means nothing without --wait.
  create.flags.push_back({"timeout", kTimeoutHelp + std::string(" (with --wait)"), &o.timeout});
  create.flags.push_back({"notify", kNotifyHelp + std::string(" (with --wait)"), &o.notify});
  create.example += "\n\n# Create a session and wait until it ends (exit status 0 when it completed)\n";
  create.example += example;
}

std::string StatusHelp() {
  std::string names;
  // The names come from the known states themselves, so a new state shows up in the help unasked.
  // The separator is empty before the first name: A and B become "A, B". The parentheses keep the
  // name out of the conditional; without them the first name would be lost.
  for (const auto& s : flow::KnownTaskStatuses()) names += (names.empty() ? "" : ", ") + s.String();
  return "With --session, only sessions in these states, separated by commas (" + names + ")";
}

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

// The flag name session is bound to a different field in list, new and pull, because it means
// something else in each: a choice of listing, the task text, and the ID to pull.
Command RemoteCommand(Options& o) {
  Command list{
      .use = "list",
      .short_help = "List remote sessions or repos",
      .example = "tolva remote list --session",
      .flags = {{"repo", "List all the repos connected to Tolva", &o.list_repo},
                {"session", "List all the remote sessions", &o.list_session},
                {"json", "Print the list as a JSON array on standard output, for scripts and jq", &o.json},
                {"status", StatusHelp(), &o.list_status},
                {"limit", "With --session, list up to this many sessions, reading further pages as needed",
                 &o.list_limit}},
      .run = RemoteListAction,
  };
  Command wait{
      .use = "wait <session_id>...",
      .short_help = "Wait until sessions complete, fail or are cancelled",
      .example = JoinLines({
          "# Wait for a session, then pull its result",
          "tolva remote wait 123456 && tolva remote pull --session 123456 --apply",
          "",
          "# Wait for two sessions at most an hour, with a notification when each ends",
          "tolva remote wait 123456 234567 --timeout 1h --notify",
          "",
          "# One JSON object per status change",
          "tolva remote wait 123456 --json | jq -r .status",
      }),
      .flags = {{"json", "Print one JSON object per status change, one per line", &o.json},
                {"timeout", kTimeoutHelp, &o.timeout},
                {"notify", kNotifyHelp + std::string(" (terminals only)"), &o.notify}},
      .run = RemoteWaitAction,
  };
  // Here the task comes from the --session flag or a pipe, where the top-level new takes it as an
  // argument; the two have separate actions.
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
  // The tree does not express which of apply, check, 3way and revert go together; RemotePullAction
  // refuses the wrong mixes through CheckPullFlags before it does anything else.
  Command pull{
      .use = "pull",
      .short_help = "Pull the result of a remote session",
      .example = JoinLines({"tolva remote pull --session 123456", "tolva remote pull --session 123456 --apply"}),
      .flags = {{"session", "The ID of the session you want to pull", &o.pull_session},
                {"apply", "Apply the patch to the local repository", &o.apply},
                {"check", std::string(kCheckHelp) + " (with --apply or --revert)", &o.check},
                {"3way", std::string(kThreeWayHelp) + " (with --apply)", &o.three_way},
                {"revert", "Undo the session's most recent patch applied by tolva, if it reverses cleanly", &o.revert}},
      .run = RemotePullAction,
  };
  // Exactly one argument is required because RemoteShowAction reads args.at(0), which throws on an
  // empty list.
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
  // Has to run before the return below copies create into children; afterwards it would change
  // only the local value.
  AddWaiting(create, o, "tolva remote new --repo drumlin/tolva-cli --session \"add the solarized dark theme\" --wait");
  // No run is set here: Execute answers a command without one by printing its help and returning
  // 0.
  return Command{
      .use = "remote",
      .short_help = "Interact with remote sessions, e.g. new/list/pull",
      .children = {list, create, pull, wait, show},
  };
}

}  // namespace

// Calling this again gives a separate tree bound to the same Options. The tree is returned by
// value, and its flags stay correct because they point at that object and not into the tree.
Command BuildCommandTree() {
  Options& o = GetOptions();
  // Only the root sets uses_local_context, which Execute passes to the start-up hook to start the
  // local refresher. Running tolva alone thus starts it, while the subcommands are spared it.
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
  // back() is the new command only until the next push_back, so this call must stay directly
  // behind it. A later push may also move the elements, so a reference to this one must not be
  // kept.
  AddWaiting(root.children.back(), o, "tolva new --wait \"add the solarized dark theme\"");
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
  // TeleportAction reads args.at(0), so one argument is required. The command shares the check and
  // 3way fields with pull but offers no revert; undoing goes through remote pull. The empty last
  // example line leaves the text ending in a newline.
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
      .flags = {{"check", std::string(kCheckHelp) + " (inside a checkout)", &o.check},
                {"3way", std::string(kThreeWayHelp) + " (inside a checkout)", &o.three_way}},
      .run = TeleportAction,
  });
  return root;
}

}  // namespace tolva::cli
