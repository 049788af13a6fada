#include "fs/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

#include "fs/process_testing.h"

namespace fs = tolva::fs;
using tolva::base::Context;
using Kind = fs::StreamEvent::Kind;
using namespace tolva::testing;

namespace {

struct Collected {
  std::vector<std::string> out, err;
  int exits = 0;
  std::optional<std::string> exit_err;  // the exit event's error text, "" for success
  bool exit_was_last = true;
};

// Reads the stream to its end the way consumers do.
Collected Drain(fs::CommandStream& stream, const Context& ctx = Context()) {
  Collected c;
  while (auto ev = stream.Next(ctx)) {
    if (c.exits > 0) c.exit_was_last = false;
    switch (ev->kind) {
      case Kind::Stdout:
        c.out.push_back(ev->line);
        break;
      case Kind::Stderr:
        c.err.push_back(ev->line);
        break;
      case Kind::Exit:
        ++c.exits;
        c.exit_err = ev->err ? ev->err->message() : "";
        break;
    }
  }
  return c;
}

std::unique_ptr<fs::CommandStream> Start(const Context& ctx, const std::string& command) {
  auto stream = fs::RunCommandStream(ctx, command);
  EXPECT_TRUE(stream.has_value()) << command;
  return stream ? std::move(*stream) : nullptr;
}

}  // namespace

TEST(RunCommandStream, LinesAndExitTable) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* command;
    Lines out, err;
    const char* exit_err;
  } cases[] = {
      {"printf 'a\\nb'", {"a\n", "b\n"}, {}, ""},
      {"printf 'a\\r\\nb\\r\\n'", {"a\n", "b\n"}, {}, ""},
      {"printf '\\n\\nx\\n'", {"\n", "\n", "x\n"}, {}, ""},
      {"echo out; echo err >&2; printf tail >&2; exit 3", {"out\n"}, {"err\n", "tail\n"}, "exit status 3"},
      {"true", {}, {}, ""},
      {"exec >&-; echo still-err >&2", {}, {"still-err\n"}, ""},  // stdout closed early
  };
  for (const auto& c : cases) {
    auto stream = Start(Context(), c.command);
    ASSERT_TRUE(stream);
    Collected got = Drain(*stream);
    EXPECT_EQ(got.out, c.out) << c.command;
    EXPECT_EQ(got.err, c.err) << c.command;
    EXPECT_EQ(got.exits, 1) << c.command;
    EXPECT_EQ(got.exit_err.value_or("<none>"), c.exit_err) << c.command;
    EXPECT_TRUE(got.exit_was_last) << c.command;
  }
}

TEST(RunCommandStream, NothingIsLostAtExit) {
  auto stream = Start(Context(), "seq 1 10000; seq 1 3000 >&2; exit 7");
  ASSERT_TRUE(stream);
  Collected got = Drain(*stream);
  ASSERT_EQ(got.out.size(), 10000u);
  ASSERT_EQ(got.err.size(), 3000u);
  for (size_t i = 0; i < got.out.size(); ++i) ASSERT_EQ(got.out[i], std::to_string(i + 1) + "\n");
  EXPECT_EQ(got.err.back(), "3000\n");
  EXPECT_EQ(got.exits, 1);
  EXPECT_TRUE(got.exit_was_last);
  EXPECT_EQ(got.exit_err.value_or(""), "exit status 7");
}

TEST(RunCommandStream, OverlongLineEndsThatPipeButTheCommandRunsOn) {
  TempDir dir;
  std::string marker = dir / "finished";
  auto stream = Start(Context(), "echo first; head -c 70000 /dev/zero | tr '\\0' x; printf '\\nafter\\n';"
                                 "echo on-stderr >&2; seq 1 50000; touch '" + marker + "'; exit 5");
  ASSERT_TRUE(stream);
  Collected got = Drain(*stream);
  EXPECT_EQ(got.out, std::vector<std::string>{"first\n"});
  EXPECT_EQ(got.err, std::vector<std::string>{"on-stderr\n"});  // the other pipe is unaffected
  EXPECT_EQ(got.exit_err.value_or(""), "exit status 5");
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(RunCommandStream, CancelKillsTheProcessGroupAndStillReportsTheKill) {
  AdoptOrphans();
  auto ctx = Context::WithCancel(Context());
  auto stream = Start(ctx, "sleep 1000 & echo $!; (sleep 1000; echo never) & echo $!; echo ready; wait");
  ASSERT_TRUE(stream);
  std::vector<pid_t> children;
  while (auto ev = stream->Next()) {
    ASSERT_EQ(ev->kind, Kind::Stdout);
    if (ev->line == "ready\n") break;
    children.push_back(std::stoi(ev->line));
  }
  ASSERT_EQ(children.size(), 2u);
  ctx.cancel();
  Collected rest = Drain(*stream);  // a consumer still listening after the cancel
  EXPECT_TRUE(rest.out.empty());
  EXPECT_EQ(rest.exits, 1);
  EXPECT_EQ(rest.exit_err.value_or(""), "signal: killed");
  EXPECT_FALSE(stream->Next().has_value());  // closed for good
  EXPECT_TRUE(ProcessGroupGone(stream->pid()));
  for (pid_t p : children) EXPECT_TRUE(ProcessGone(p)) << p;
}

TEST(RunCommandStream, CancelEndsTheStreamWhenAnEscapedChildHoldsThePipe) {
  AdoptOrphans();
  auto ctx = Context::WithCancel(Context());
  // The setsid child leaves the process group, so the kill cannot reach it, and it keeps
  // standard output open after the shell has exited.
  auto stream = Start(ctx, "setsid sleep 1000 & echo $!; echo ready");
  ASSERT_TRUE(stream);
  auto first = stream->Next();
  ASSERT_TRUE(first && first->kind == Kind::Stdout);
  pid_t escaped = std::stoi(first->line);
  auto second = stream->Next();
  ASSERT_TRUE(second && second->line == "ready\n");
  ctx.cancel();
  Collected rest = Drain(*stream);
  EXPECT_EQ(rest.exits, 1);
  EXPECT_FALSE(stream->Next().has_value());
  ::kill(escaped, SIGKILL);
  EXPECT_TRUE(ProcessGone(escaped));
}

TEST(RunCommandStream, DestroyingTheStreamStopsAnEndlessCommand) {
  AdoptOrphans();
  pid_t pgid;
  {
    auto stream = Start(Context(), "yes line");
    ASSERT_TRUE(stream);
    pgid = stream->pid();
    for (int i = 0; i < 3; ++i) {
      auto ev = stream->Next();
      ASSERT_TRUE(ev.has_value());
      EXPECT_EQ(ev->line, "line\n");
    }
  }
  EXPECT_TRUE(ProcessGroupGone(pgid));
}

TEST(RunCommandStream, NextGivesUpWhenTheConsumersContextEnds) {
  auto stream = Start(Context(), "sleep 1000");
  ASSERT_TRUE(stream);
  auto mine = Context::WithCancel(Context());
  mine.cancel();
  EXPECT_FALSE(stream->Next(mine).has_value());
}

TEST(RunCommandStream, LogsCommandFinished) {
  LogCapture logs;
  for (const char* command : {"true", "exit 2"}) {
    auto stream = Start(Context(), command);
    ASSERT_TRUE(stream);
    Drain(*stream);
  }
  auto recs = logs.find("command finished");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].level, tolva::base::log::Level::Info);
  EXPECT_EQ(recs[0].attrs.dump(), R"({"command":"true","err":null})");
  EXPECT_EQ(recs[1].attrs.dump(), R"({"command":"exit 2","err":"exit status 2"})");
}

TEST(RunCommandStream, PipeFailureIsLoggedAndReturned) {
  // With no file descriptor left, not even the first pipe can be made. One normal run first, so
  // that the sanitizers' lazy type checks (which need a pipe of their own) are already done.
  Context ctx;
  auto warm = Start(ctx, "true");
  ASSERT_TRUE(warm);
  Drain(*warm);
  LogCapture logs;
  tolva::base::log::Info("warm-up");
  NoFreeDescriptors limit;
  ASSERT_TRUE(limit.ok());
  auto stream = fs::RunCommandStream(ctx, "echo never");
  limit.Release();
  ASSERT_FALSE(stream.has_value());
  EXPECT_NE(stream.error().message().find("stdout pipe"), std::string::npos) << stream.error().message();
  auto recs = logs.find("failed to get stdout pipe");
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].level, tolva::base::log::Level::Error);
  EXPECT_TRUE(recs[0].attrs.contains("err"));
}
