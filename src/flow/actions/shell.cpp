#include "flow/actions/shell.h"

#include <fmt/format.h>

#include <thread>

#include "base/log.h"
#include "flow/actions/execution_record.h"
#include "flow/actions/shell_output.h"
#include "fs/line_splitter.h"
#include "fs/spawn.h"
#include "styling/ansi.h"
#include "theme/render.h"

namespace tolva::flow::actions {

namespace log = base::log;

// What the action and its worker share; outlives the action while the worker runs.
struct RunShellAction::Run {
  ExecutionRecord record;
  std::mutex mu;
  base::Context ctx;                           // the command's own context, ended to stop it
  std::shared_ptr<ActionExecutionWriter> writer;  // holds the result once done
};

namespace {

// Runs the command to its end (or the end of `ctx`), streaming its lines into `writer`, and
// finishes the writer with the result.
// The lines go straight from the pipes into the writer on this thread: handing every line to
// another thread would cost far more than the copying itself.
void StreamCommand(const base::Context& ctx, const std::string& command, ShellOutputWriter& writer) {
  auto child = fs::Child::Spawn({"/bin/sh", "-c", command}, fs::SpawnOptions{});
  if (!child) {
    log::Error("Failed to start command", "err", child.error());
    writer.Finish(fmt::format("failed to execute command: {}", child.error().message()));
    return;
  }

  fs::LineSplitter out_lines, err_lines;
  std::string batch;
  const fs::LineSplitter::Emit collect = [&batch](std::string line) {
    batch += line;
    batch += '\n';
  };
  bool drained = child->Pump(ctx, "", [&](fs::Pipe pipe, std::string_view chunk) {
    batch.clear();
    bool out = pipe == fs::Pipe::Stdout;
    (out ? out_lines : err_lines).Feed(chunk, collect);
    if (batch.empty()) return;
    out ? writer.AppendStdout(batch) : writer.AppendStderr(batch);
  });
  if (drained) {
    batch.clear();
    out_lines.Finish(collect);
    writer.AppendStdout(batch);
    batch.clear();
    err_lines.Finish(collect);
    writer.AppendStderr(batch);
  }
  fs::ExitResult exit = child->Wait(ctx);
  log::Info("command finished", "command", command, "err", exit.err);

  if (!drained || (ctx.done() && exit.code == -1)) return writer.FinishStreams(kCancelledText, kCancelledText);
  int code = !exit.err || !exit.err->is(fs::kExitKind) ? 0 : exit.code;
  writer.FinishStreams("", fmt::format("The return value of `{}` is {}", command, code));
}

// A line with every run of more than eight spaces and tabs shown as "[N spaces]": thousands of
// them would push the rest of the line, what runs after them, out of view.
std::string CollapseSpaceRuns(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    size_t end = line.find_first_not_of(" \t", i);
    if (end == std::string_view::npos) end = line.size();
    if (end == i) {
      out += line[i++];
      continue;
    }
    if (end - i > 8) {
      out += fmt::format("[{} spaces]", end - i);
    } else {
      out.append(line.substr(i, end - i));
    }
    i = end;
  }
  return out;
}

// The command with every run of more than two blank lines shown as one line saying how many
// there are, and long runs of spaces within a line shortened the same way: a long run would
// push the rest of the command out of view, and the user would approve what they cannot see.
std::string CollapseBlankRuns(std::string_view command) {
  std::string out;
  size_t blanks = 0;
  auto flush = [&] {
    if (blanks > 2) {
      out += fmt::format("[{} blank lines]\n", blanks);
    } else {
      for (size_t i = 0; i < blanks; ++i) out += '\n';
    }
    blanks = 0;
  };
  size_t i = 0;
  while (i <= command.size()) {
    size_t nl = command.find('\n', i);
    bool last = nl == std::string_view::npos;
    std::string_view line = command.substr(i, last ? std::string_view::npos : nl - i);
    if (!last && line.find_first_not_of(" \t") == std::string_view::npos) {
      ++blanks;
    } else {
      flush();
      out += CollapseSpaceRuns(line);
      if (!last) out += '\n';
    }
    if (last) break;
    i = nl + 1;
  }
  flush();
  return out;
}

}  // namespace

RunShellAction::RunShellAction(flow::RunShellAction msg)
    : flow::RunShellAction(std::move(msg)), run_(std::make_shared<Run>()) {}

RunShellAction::~RunShellAction() {
  std::lock_guard lock(run_->mu);
  run_->ctx.cancel();
}

std::shared_ptr<ActionExecutionWriter> RunShellAction::Execute(const base::Context& ctx,
                                                               std::chrono::milliseconds timeout) {
  run_->record.Start();
  if (auto valid = buildShellOutput("", "", MaxOutputChars); !valid) {
    auto writer = ActionExecutionWriter::Finished(valid.error().message());
    std::lock_guard lock(run_->mu);
    run_->writer = writer;
    return writer;
  }
  base::Context run_ctx = base::Context::WithTimeout(ctx, timeout);
  auto writer = std::make_shared<ShellOutputWriter>(MaxOutputChars);
  {
    std::lock_guard lock(run_->mu);
    run_->ctx = run_ctx;
    run_->writer = writer;
  }
  std::thread([writer, run_ctx, command = Command] {
    StreamCommand(run_ctx, command, *writer);
    run_ctx.cancel();  // releases the timer and anything the command left in its group
  }).detach();
  return writer;
}

std::string RunShellAction::GetExecutionResult() const {
  if (!run_->record.Executed()) ProgrammingError(kResultBeforeExecution);
  std::shared_ptr<ActionExecutionWriter> writer;
  {
    std::lock_guard lock(run_->mu);
    writer = run_->writer;
  }
  // The result is the writer's final output; there is none while the command runs.
  auto st = writer->Read();
  return st.Done ? std::move(st.Output) : std::string();
}

bool RunShellAction::Executed() const { return run_->record.Executed(); }

std::string RunShellAction::RenderExecutePreview(const theme::Theme& theme, int width) const {
  // The command shows as it will run: nothing in it may colour, hide or move the text.
  return theme::RenderActionPreview(
      styling::Visible(fmt::format("About to execute the command:\n{}", CollapseBlankRuns(Command))), theme, width);
}

std::string RunShellAction::String() const { return fmt::format("{}: {}", ActionType(), Command); }

}  // namespace tolva::flow::actions
