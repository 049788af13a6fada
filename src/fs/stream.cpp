/*
 * Runs a shell command whose output a worker thread pumps through two line splitters into a
 * channel, from which Next takes events on the consumer's side. The worker owns the child from
 * start to reaping. Cancelling work_ stops the lines and kills the command, while stop_ governs
 * only the sending of the exit event.
 */
#include "fs/stream.h"

#include "base/log.h"
#include "fs/line_splitter.h"
#include "fs/spawn.h"

namespace tolva::fs {

namespace log = base::log;

CommandStream::CommandStream(const base::Context& ctx, pid_t pid)
    : work_(base::Context::WithCancel(ctx)), stop_(base::Context::WithCancel(base::Context())), pid_(pid) {}

CommandStream::~CommandStream() {
  // Stop comes first because the worker may be blocked sending to a consumer that no longer reads,
  // and join would then not return. The join protects the members, which the worker reaches
  // through a plain pointer.
  Stop();
  if (worker_.joinable()) worker_.join();
}

void CommandStream::Stop() {
  stop_.cancel();
  work_.cancel();
}

std::optional<StreamEvent> CommandStream::Next(const base::Context& ctx) { return events_.Receive(ctx); }

base::Result<std::unique_ptr<CommandStream>> RunCommandStream(const base::Context& ctx, std::string_view command) {
  auto child = Child::Spawn({"/bin/sh", "-c", std::string(command)}, SpawnOptions{});
  if (!child) {
    const base::Error& err = child.error();
    if (err.is(kStdoutPipeKind)) {
      log::Error("failed to get stdout pipe", "err", err);
    } else if (err.is(kStderrPipeKind)) {
      log::Error("failed to get stderr pipe", "err", err);
    } else {
      log::Error("Failed to start command", "err", err);
    }
    return std::unexpected(err);
  }

  std::unique_ptr<CommandStream> stream(new CommandStream(ctx, child->pid()));
  CommandStream* s = stream.get();
  s->worker_ = std::thread([s, child = std::move(*child), command = std::string(command)]() mutable {
    LineSplitter out_lines, err_lines;
    auto emitter = [s](StreamEvent::Kind kind) {
      return [s, kind](std::string line) {
        // After a cancel, Pump still hands over leftover output; the lines made from it are
        // dropped here.
        if (s->work_.done()) return;
        line += '\n';
        s->events_.Send(StreamEvent{kind, std::move(line), std::nullopt}, s->work_);
      };
    };
    const LineSplitter::Emit emit_out = emitter(StreamEvent::Kind::Stdout);
    const LineSplitter::Emit emit_err = emitter(StreamEvent::Kind::Stderr);
    bool drained = child.Pump(s->work_, "", [&](Pipe pipe, std::string_view chunk) {
      if (pipe == Pipe::Stdout) {
        out_lines.Feed(chunk, emit_out);
      } else {
        err_lines.Feed(chunk, emit_err);
      }
    });
    // After a cancel the buffered remainder may be a line cut in the middle, so it is not flushed.
    if (drained) {
      out_lines.Finish(emit_out);
      err_lines.Finish(emit_err);
    }
    ExitResult exit = child.Wait(s->work_);
    log::Info("command finished", "command", command, "err", exit.err);
    s->events_.Send(StreamEvent{StreamEvent::Kind::Exit, {}, std::move(exit.err)}, s->stop_);
    s->events_.Close();
  });
  return stream;
}

}  // namespace tolva::fs
