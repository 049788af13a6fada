// Running a shell command line and receiving its output line by line while it runs.
//
// The standard output lines, the standard error lines and the exit result arrive as one ordered
// sequence of events:
//
//   auto stream = fs::RunCommandStream(ctx, "make test");
//   if (!stream) return stream.error();
//   while (auto ev = (*stream)->Next(ctx)) {
//     switch (ev->kind) {
//       case fs::StreamEvent::Kind::Stdout: ... ev->line ...
//       case fs::StreamEvent::Kind::Stderr: ... ev->line ...
//       case fs::StreamEvent::Kind::Exit: ... ev->err ...   // always the last event
//     }
//   }
//
// Nothing is lost: the exit event comes only after both pipes have been read to their end, so it
// follows every line (a background process that keeps the output open keeps the stream open
// until it exits or `ctx` ends). When `ctx` (the one given to RunCommandStream) ends, the command's whole
// process group is killed, no more lines are delivered, and the exit event (normally
// "signal: killed") still comes for a consumer that keeps calling Next with a context of its own;
// the stream then ends even if a process that left the group still holds the pipes open.
// Destroying the stream stops it the same way and waits for its worker to finish.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/channel.h"
#include "base/context.h"
#include "base/error.h"

namespace tolva::fs {

struct StreamEvent {
  enum class Kind { Stdout, Stderr, Exit };
  Kind kind = Kind::Exit;
  std::string line;                // Stdout, Stderr: one line with "\n" appended
  std::optional<base::Error> err;  // Exit: nullopt for exit status 0
};

class CommandStream {
 public:
  CommandStream(const CommandStream&) = delete;
  CommandStream& operator=(const CommandStream&) = delete;
  ~CommandStream();

  // The next event, waiting for it; nullopt once the stream has ended (after the exit event)
  // or when `ctx` ends first.
  std::optional<StreamEvent> Next(const base::Context& ctx = base::Context());

  // Kills the command's process group if it still runs and ends the stream.
  void Stop();

  // The shell's process id, which is also its process group id.
  pid_t pid() const { return pid_; }

 private:
  friend base::Result<std::unique_ptr<CommandStream>> RunCommandStream(const base::Context&, std::string_view);
  CommandStream(const base::Context& ctx, pid_t pid);

  base::Context work_;  // ends with the caller's context or Stop: no more lines, kill
  base::Context stop_;  // ends with Stop only: the exit event is no longer offered
  pid_t pid_;
  base::Channel<StreamEvent> events_;
  std::thread worker_;
};

// Starts "/bin/sh -c <command>" in this process's working directory and environment, in a
// process group of its own. Lines are split at LF (a CR before it dropped, a final line without
// LF kept); a line over 64 KiB ends the delivery from its pipe, whose rest is read and dropped
// while the command runs on. Fails, with an ERROR record, when the pipes or the process cannot
// be created. Logs "command finished" (INFO, "command", "err") when the command has ended.
base::Result<std::unique_ptr<CommandStream>> RunCommandStream(const base::Context& ctx, std::string_view command);

}  // namespace tolva::fs
