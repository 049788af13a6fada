/*
 * Runs real programs through RunCommand, which takes a shell command line, and Run, which takes an
 * argument vector, and checks captured output, exit codes and error texts. Cancelling a context is
 * tested down to the background children of the shell. LookPath is tested on its own with changed
 * PATH values and a changed working directory.
 */
#include "fs/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fs/process_testing.h"

namespace fs = tolva::fs;
using tolva::base::Context;
using namespace tolva::testing;

TEST(RunCommand, ExitStatusThreeKeepsBothOutputs) {
  auto out = fs::RunCommand(Context(), "printf 'to out\\nmore'; printf 'to err\\n' >&2; exit 3");
  EXPECT_EQ(out.Stdout, "to out\nmore");
  EXPECT_EQ(out.Stderr, "to err\n");
  ASSERT_TRUE(out.Err.has_value());
  EXPECT_EQ(out.Err->message(), "exit status 3");
  EXPECT_TRUE(out.Err->is(fs::kExitKind));
  EXPECT_EQ(out.ExitCode, 3);
}

// A command ended by a signal has code -1 and names the signal, and what it printed before is
// kept. A command the shell cannot find is an ordinary exit with status 127, because the shell
// itself did start.
TEST(RunCommand, OutcomeTable) {
  struct Case {
    const char* command;
    const char* out;
    const char* err;  // "" for success
    int code;
  } cases[] = {
      {"echo hello", "hello\n", "", 0},
      {"exit 0", "", "", 0},
      {"false", "", "exit status 1", 1},
      {"echo partial; kill -TERM $$", "partial\n", "signal: terminated", -1},
      {"kill -KILL $$", "", "signal: killed", -1},
      {"echo $((6*7)) | tr 4 x", "x2\n", "", 0},
      {"no-such-command-here 2>/dev/null", "", "exit status 127", 127},
  };
  for (const auto& c : cases) {
    auto out = fs::RunCommand(Context(), c.command);
    EXPECT_EQ(out.Stdout, c.out) << c.command;
    EXPECT_EQ(out.Err ? out.Err->message() : "", c.err) << c.command;
    EXPECT_EQ(out.ExitCode, c.code) << c.command;
  }
}

// Both streams carry far more than a pipe holds. A runner that read one to its end before the
// other would deadlock with the child.
TEST(RunCommand, LargeOutputOnBothStreams) {
  auto out = fs::RunCommand(Context(), "seq 1 200000; seq 1 100000 >&2");
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(std::count(out.Stdout.begin(), out.Stdout.end(), '\n'), 200000);
  EXPECT_EQ(std::count(out.Stderr.begin(), out.Stderr.end(), '\n'), 100000);
  EXPECT_TRUE(out.Stdout.ends_with("\n199999\n200000\n"));
}

TEST(RunCommand, CancelKillsTheWholeProcessGroup) {
  AdoptOrphans();
  TempDir dir;
  std::string pid_file = dir / "pid";
  auto ctx = Context::WithCancel(Context());
  // Cancelling waits for the pid file, so the background sleep is known to exist by then and
  // "started" has already been printed.
  std::thread canceller([&] {
    WaitForLine(pid_file);
    ctx.cancel();
  });
  // The final wait keeps the shell alive until the kill; without it the command would end normally
  // at once.
  auto out = fs::RunCommand(ctx, "echo started; sleep 1000 & echo $! > '" + pid_file + "'; wait");
  canceller.join();
  EXPECT_EQ(out.Stdout, "started\n");
  ASSERT_TRUE(out.Err.has_value());
  EXPECT_EQ(out.Err->message(), "signal: killed");
  pid_t sleeper = std::stoi(WaitForLine(pid_file));
  EXPECT_TRUE(ProcessGone(sleeper)) << "background child outlived the cancelled command";
}

TEST(RunCommand, AlreadyEndedContextStillReportsTheKill) {
  auto ctx = Context::WithCancel(Context());
  ctx.cancel();
  // Even with the context ended beforehand, the outcome must be the kill and not a separate
  // cancellation error.
  auto out = fs::RunCommand(ctx, "sleep 1000");
  ASSERT_TRUE(out.Err.has_value());
  EXPECT_EQ(out.Err->message(), "signal: killed");
}

TEST(Run, ArgumentsReachTheProgramUnchanged) {
  TempDir dir;
  std::string canary = dir / "pwned";
  // A shell would run, split or drop parts of these arguments. The canary file would appear if the
  // substitution were run.
  std::vector<std::string> argv = {"printf", "[%s]", "$(touch " + canary + ")", "a b", "; rm -rf /", "'\"", ""};
  auto out = fs::Run(Context(), argv);
  EXPECT_TRUE(out.ok()) << out.Stderr;
  // printf repeats its format for every argument, so each one gets its own brackets and the empty
  // last one shows as [].
  EXPECT_EQ(out.Stdout, "[$(touch " + canary + ")][a b][; rm -rf /]['\"][]");
  EXPECT_FALSE(std::filesystem::exists(canary));
}

TEST(Run, WorkingDirectoryWithSpacesAndStdin) {
  TempDir dir;
  std::string spaced = dir / "with space $x";
  std::filesystem::create_directories(spaced);
  auto pwd = fs::Run(Context(), {"pwd"}, {.dir = spaced});
  EXPECT_EQ(pwd.Stdout, spaced + "\n");

  std::string big;
  for (int i = 0; i < 100000; ++i) big += "line " + std::to_string(i) + "\n";  // far above a pipe buffer
  // cat writes while it is still being fed, so input and output have to be moved at the same time
  // or both sides stall.
  auto cat = fs::Run(Context(), {"cat"}, {.stdinData = big});
  EXPECT_TRUE(cat.ok());
  EXPECT_EQ(cat.Stdout.size(), big.size());
  EXPECT_TRUE(cat.Stdout == big);

  // A program that never reads its input must not break the runner (no SIGPIPE death).
  auto ignore = fs::Run(Context(), {"true"}, {.stdinData = big});
  EXPECT_TRUE(ignore.ok());
}

TEST(Run, StartFailuresSayWhat) {
  auto missing = fs::Run(Context(), {"no-such-program-xyz", "arg"});
  ASSERT_TRUE(missing.Err.has_value());
  EXPECT_EQ(missing.Err->message(), "start no-such-program-xyz: \"no-such-program-xyz\": executable file not found in $PATH");
  // Callers can tell a program that did not start from one that ran and failed by the error kind.
  EXPECT_FALSE(missing.Err->is(fs::kExitKind));

  auto bad_dir = fs::Run(Context(), {"pwd"}, {.dir = "/no/such/dir"});
  ASSERT_TRUE(bad_dir.Err.has_value());
  EXPECT_NE(bad_dir.Err->message().find("/no/such/dir"), std::string::npos) << bad_dir.Err->message();
}

TEST(LookPath, SkipsRelativePathEntries) {
  TempDir dir;
  std::string tool = dir / "mytool";
  WriteAll(tool, "#!/bin/sh\necho hi\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  {
    ScopedEnv path("PATH", "/nonexistent:" + dir.path());
    EXPECT_EQ(fs::LookPath("mytool").value_or(""), tool);
  }
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  {
    // The dot and the empty entry both mean the current directory, which holds mytool, yet neither
    // may be used to find it.
    ScopedEnv path("PATH", ".::bin");
    EXPECT_FALSE(fs::LookPath("mytool").has_value());
  }
  ASSERT_EQ(::chdir(old), 0);
  // PATH no longer contains the directory here, so an absolute path is accepted without a search.
  EXPECT_EQ(fs::LookPath(tool).value_or(""), tool);
}
