/*
 * Generates completion scripts from the real command tree and tests them with real shells. The
 * bash script is sourced in a new bash process for each case, with the completion variables filled
 * in by hand, and its replies are compared with the expected words. The zsh and fish scripts are
 * only checked for syntax, and only where those shells are installed. Help and completion commands
 * must be added to the tree before a script is generated, since they are among the expected
 * replies.
 */
#include "cli/completion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/actions.h"
#include "cli/tree.h"

using namespace tolva::cli;

namespace {

// Returns what the command wrote to standard output, or an empty string if it could not be
// started. The exit status is dropped, so callers that need it append "echo $?".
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

// Completes `line` (the words typed so far, the last being the partial word) with the bash script.
std::string CompleteBash(const std::string& script_path, const std::string& line) {
  // Sets what bash would set on Tab: the words typed and the index of the last one. For "tolva
  // remote s" there are three words and the index is 2. The script runs inside single quotes, so
  // the line must not contain any; an empty partial word is passed as "". Standard error is merged
  // in, so a script error shows up as a mismatch.
  std::string cmd = "bash -c 'source " + script_path + "; COMP_WORDS=(" + line +
                    "); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); _tolva_complete; echo \"${COMPREPLY[*]}\"' 2>&1";
  std::string out = Shell(cmd);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

TEST(Completion, BashScriptCompletesCommandsFlagsAndValues) {
  Command root = BuildCommandTree();
  AddHelpAndCompletion(root);
  // The process id keeps test runs at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("tolva-completion-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto script = (dir / "tolva.bash").string();
  // The temporary stream closes at the end of this statement, so the file is complete before bash
  // reads it.
  std::ofstream(script) << BashCompletion(root);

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
  // Several lines check that a flag's value is not taken for a command: in "tolva new --repo
  // remote --p" the word remote belongs to --repo, so the reply is --parallel from "new". After
  // --status or --theme the replies are the allowed values, and a partial word narrows them, as f
  // does to failed.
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
  EXPECT_NE(FishCompletion(root).find("complete -c tolva -n '__tolva_at \"tolva remote\"' -a list"), std::string::npos);
  bool checked = false;
  if (!Shell("command -v zsh").empty()) {
    // With -n the shell parses the script without running it. Output of exactly "0\n" means
    // success and no diagnostics, as those would come before the status.
    EXPECT_EQ(Shell("zsh -n " + (dir / "tolva.zsh").string() + " 2>&1; echo $?"), "0\n");
    checked = true;
  }
  if (!Shell("command -v fish").empty()) {
    EXPECT_EQ(Shell("fish -n " + (dir / "tolva.fish").string() + " 2>&1; echo $?"), "0\n");
    checked = true;
  }
  std::filesystem::remove_all(dir);
  // Skipping comes after the cleanup because the macro returns from the test. It reports that no
  // syntax check took place, though the check on the fish text above has already run.
  if (!checked) GTEST_SKIP() << "neither zsh nor fish is installed";
}
