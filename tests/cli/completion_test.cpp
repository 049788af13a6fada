/*
 * Runs the generated completion scripts in real shells and compares what they offer with what a
 * user should see. Each test builds the command tree, adds help and completion to it, writes the
 * script into a temporary directory named after the process id, and asks a shell about it through
 * a pipe. Bash is driven by filling COMP_WORDS and COMP_CWORD by hand and printing COMPREPLY. Fish
 * and zsh are run only where they are installed. The session id test also puts a fake `tolva`
 * first in PATH, so its answers and its runs can be checked.
 */
#include "cli/completion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/actions.h"
#include "cli/tree.h"

using namespace tolva::cli;

namespace {

// Returns standard output only, so callers that want error text add 2>&1. The exit status is
// dropped, so callers that need it echo $? themselves. A failed popen gives "", the same as a
// command that prints nothing.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Completes `line` (the words typed so far, the last being the partial word) with the bash script;
// `path`, when given, is where the shell finds the programs it runs (a stand-in `tolva`).
std::string CompleteBash(const std::string& script_path, const std::string& line, const std::string& path = "") {
  // `line` lands unescaped inside the single-quoted bash -c text, so it must not hold a single
  // quote; double quotes work, and "" becomes an empty last word. With `tolva remote ""` there are
  // three words and COMP_CWORD is 2. Error output is merged in, so a bash complaint shows up as a
  // mismatch.
  std::string cmd = (path.empty() ? "" : "PATH='" + path + "' ") + "bash -c 'source " + script_path + "; COMP_WORDS=(" + line +
                    "); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); _tolva_complete; echo \"${COMPREPLY[*]}\"' 2>&1";
  // echo ends its output with a newline even when COMPREPLY is empty; trimming makes "no
  // candidates" compare equal to "".
  std::string out = Shell(cmd);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

TEST(Completion, BashScriptCompletesCommandsFlagsAndValues) {
  Command root = BuildCommandTree();
  AddHelpAndCompletion(root);
  auto dir = std::filesystem::temp_directory_path() / ("tolva-completion-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto script = (dir / "tolva.bash").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before bash sources it.
  std::ofstream(script) << BashCompletion(root);

  // Several cases check that a flag's value is not taken for a command: in `tolva new --repo
  // remote --p` the word remote belongs to --repo, so --parallel of `new` is offered. --session is
  // a plain switch under `remote list`, so the word after it can be another flag, while under
  // `remote pull` it takes an id.
  struct Case {
    std::string line, want;
  } cases[] = {
      {"tolva \"\"", "completion help login logout new remote teleport version"},
      {"tolva re", "remote"},
      {"tolva remote \"\"", "list new pull show wait"},
      {"tolva remote list --", "--help --theme --repo --session --json --status --limit"},
      {"tolva remote s", "show"},
      {"tolva remote list --session --j", "--json"},
      {"tolva remote new --", "--help --theme --repo --session --parallel --json --wait --timeout --notify"},
      {"tolva remote wait 123 --", "--help --theme --json --timeout --notify"},
      {"tolva remote list --session --status \"\"",
       "queued planning awaiting_plan_approval awaiting_user_feedback in_progress completed failed cancelled"},
      {"tolva remote list --session --status f", "failed"},
      {"tolva --theme light remote p", "pull"},
      {"tolva new --repo remote --p", "--parallel"},
      {"tolva --theme \"\"", "dark light"},
      {"tolva completion \"\"", "bash fish zsh"},
      {"tolva remote pull --", "--help --theme --session --apply --check --3way --revert"},
      {"tolva teleport 123 --", "--help --theme --check --3way"},
      {"tolva new --", "--help --theme --repo --parallel --json --wait --timeout --notify"},
      {"tolva new --timeout 1h --w", "--wait"},
  };
  for (const auto& c : cases) EXPECT_EQ(CompleteBash(script, c.line), c.want) << c.line;
  std::filesystem::remove_all(dir);
}

TEST(Completion, ZshAndFishScriptsParseWhereTheShellExists) {
  Command root = BuildCommandTree();
  AddHelpAndCompletion(root);
  auto dir = std::filesystem::temp_directory_path() / ("tolva-completion-sh-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "tolva.zsh") << ZshCompletion(root);
  std::ofstream(dir / "tolva.fish") << FishCompletion(root);
  // Looks at the script text alone, so it runs on machines without fish too.
  EXPECT_NE(FishCompletion(root).find("complete -c tolva -n '__tolva_at \"tolva remote\"' -a list"), std::string::npos);
  bool checked = false;
  if (!Shell("command -v zsh").empty()) {
    // -n parses the script without running it. The whole output must be the echoed status, so a
    // message from the parser fails the test as well as a non-zero status.
    EXPECT_EQ(Shell("zsh -n " + (dir / "tolva.zsh").string() + " 2>&1; echo $?"), "0\n");
    checked = true;
  }
  if (!Shell("command -v fish").empty()) {
    EXPECT_EQ(Shell("fish -n " + (dir / "tolva.fish").string() + " 2>&1; echo $?"), "0\n");
    checked = true;
  }
  std::filesystem::remove_all(dir);
  // GTEST_SKIP returns from the test, so it has to come after the directory is removed.
  if (!checked) GTEST_SKIP() << "neither zsh nor fish is installed";
}

// Session ids come from one listing of the sessions in JSON, made by the `tolva` the shell finds;
// an id the shell would expand or read as an option is never offered, and a listing that does
// not answer is given up.
TEST(Completion, BashScriptOffersSessionIDsFromOneListing) {
  Command root = BuildCommandTree();
  AddHelpAndCompletion(root);
  auto dir = std::filesystem::temp_directory_path() / ("tolva-completion-ids-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "bin");
  auto script = (dir / "tolva.bash").string();
  std::ofstream(script) << BashCompletion(root);
  // The stand-in answers as `tolva remote list --session --json` does, with hostile ids among
  // the real ones, and notes each run.
  auto listing = dir / "listing.json";
  // The raw string is closed and reopened inside the second id to splice in a path, giving $(touch
  // <dir>/expanded): if a shell ever expands that id, the file appears. The first title holds an
  // escaped "id": "9999", which would be offered if the script matched that text anywhere in a
  // line.
  std::ofstream(listing) << R"J([
  {
    "id": "8460215937402615813",
    "title": "a title with \"id\": \"9999\","
  },
  {
    "id": "$(touch )J" << (dir / "expanded").string() << R"J()",
    "title": "t"
  },
  {
    "id": "-rf",
    "title": "t"
  },
  {
    "id": "a b",
    "title": "t"
  },
  {
    "id": "1209384756102938475",
    "title": "t"
  }
]
)J";
  auto fake = dir / "bin" / "tolva";
  // Appends its arguments to `runs` before printing the listing, so each call leaves one line
  // there.
  std::ofstream(fake) << "#!/bin/sh\necho \"$*\" >> " << (dir / "runs").string() << "\ncat " << listing.string() << "\n";
  // Without the execute bit the shell would pass over this file when it looks for `tolva`.
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  std::string path = (dir / "bin").string() + ":/usr/bin:/bin";

  // `remote wait` takes several ids, so it goes on offering them after the first, even the one
  // already typed. `remote show` and `teleport` take one, so a second word gets nothing.
  struct Case {
    std::string line, want;
  } cases[] = {
      {"tolva remote pull --session \"\"", "8460215937402615813 1209384756102938475"},
      {"tolva remote pull --apply --session 12", "1209384756102938475"},
      {"tolva remote show \"\"", "8460215937402615813 1209384756102938475"},
      {"tolva remote wait 8460215937402615813 \"\"", "8460215937402615813 1209384756102938475"},
      {"tolva remote wait --timeout 1h 84", "8460215937402615813"},
      {"tolva teleport \"\"", "8460215937402615813 1209384756102938475"},
      {"tolva teleport 8460215937402615813 \"\"", ""},  // one id only
      {"tolva remote show 8460215937402615813 \"\"", ""},
      {"tolva teleport --", "--help --theme --check --3way"},
  };
  int listings = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(CompleteBash(script, c.line, path), c.want) << c.line;
    // No listing is due where nothing is wanted or where flags are completed. That leaves six of
    // the nine cases, so `runs` must hold six lines.
    listings += c.want.empty() || c.want.starts_with("--") ? 0 : 1;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "expanded")) << "an id from the service was run by the shell";
  std::string runs;
  // The file holds no NUL byte, so using it as the delimiter reads all lines at once.
  std::getline(std::ifstream(dir / "runs"), runs, '\0');
  std::string want;
  for (int i = 0; i < listings; ++i) want += "remote list --session --json\n";
  EXPECT_EQ(runs, want) << "one listing per completion, and none where no id is wanted";

  // fish offers the same ids.
  if (!Shell("command -v fish").empty()) {
    std::ofstream(dir / "tolva.fish") << FishCompletion(root);
    for (const char* line : {"tolva teleport ", "tolva remote pull --session ", "tolva remote wait 1 "}) {
      // cut drops the description that fish prints after a tab. The ids are expected in text
      // order, 1209 before 8460, where bash keeps the order of the listing.
      EXPECT_EQ(Shell("PATH='" + path + "' fish -c \"source " + (dir / "tolva.fish").string() + "; complete -C '" + line +
                      "'\" 2>&1 | cut -f1"),
                "1209384756102938475\n8460215937402615813\n")
          << line;
    }
    EXPECT_EQ(Shell("PATH='" + path + "' fish -c \"source " + (dir / "tolva.fish").string() +
                    "; complete -C 'tolva teleport 846 '\" 2>&1"),
              "");
    EXPECT_FALSE(std::filesystem::exists(dir / "expanded"));
  }

  // A listing that does not answer is given up: the prompt comes back without ids.
  std::ofstream(fake) << "#!/bin/sh\nsleep 30\n";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CompleteBash(script, "tolva teleport \"\"", path), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  std::filesystem::remove_all(dir);
}
