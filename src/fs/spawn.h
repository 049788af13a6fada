// Child processes with pipes: start one from an argument list, drive its pipes, wait for it.
// The building block of the command runners and the git utility; nothing here uses a shell.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace tolva::fs {

// Kind of the errors that report a non-zero exit status or a killing signal.
inline constexpr const char* kExitKind = "fs.exit";
// Kinds of the errors that report a failure to open the output pipes.
inline constexpr const char* kStdoutPipeKind = "fs.pipe.stdout";
inline constexpr const char* kStderrPipeKind = "fs.pipe.stderr";

// Finds `name` on PATH. Empty and relative PATH entries are skipped, so a program lying in the
// working directory (for example inside a checkout) is never run by accident. A name holding a
// slash is taken as a path and only checked.
base::Result<std::string> LookPath(std::string_view name);

// Where a child's standard output or standard error goes.
enum class Output { Capture, Inherit, Discard };

struct SpawnOptions {
  std::string dir;                   // working directory; empty: this process's own
  bool feedStdin = false;            // a pipe on standard input; otherwise /dev/null
  Output stdoutTo = Output::Capture;
  Output stderrTo = Output::Capture;
  // The child leads a new process group, and ending it kills the whole group, so that what it
  // started does not outlive it. Off for programs that may need the terminal (a git credential
  // prompt read from a background group would stop the process).
  bool ownProcessGroup = true;
  // Added to (or replacing in) this process's environment, and removed from it.
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unsetEnv;
};

// How a child ended.
struct ExitResult {
  std::optional<base::Error> err;  // "exit status N", "signal: killed", ...; nullopt on status 0
  int code = -1;                   // the exit status; -1 when killed by a signal
  int signal = 0;                  // the signal that ended it, if one did
};

enum class Pipe { Stdout, Stderr };

// A started child with this process's ends of its pipes. Move-only. Destroying a child that was
// not waited for kills it (its group when it leads one) and reaps it.
class Child {
 public:
  static base::Result<Child> Spawn(const std::vector<std::string>& argv, const SpawnOptions& opts);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // Writes `input` to standard input and closes it, and hands every chunk read from standard
  // output and standard error to `on_chunk`, until both have reached their end. As soon as `ctx`
  // ends (also while `on_chunk` was waiting) it kills the child, hands over what is already
  // waiting in the pipes, and returns false.
  bool Pump(const base::Context& ctx, std::string_view input,
            const std::function<void(Pipe, std::string_view)>& on_chunk);

  // Waits for the child to exit and reaps it. When `ctx` ends first, or ended during Pump, the
  // child (its whole group when it leads one) is killed first. Closes the remaining pipes.
  ExitResult Wait(const base::Context& ctx);

  pid_t pid() const { return pid_; }
  // The first failure to read a pipe (that pipe then counts as ended), if any.
  const std::optional<base::Error>& readError() const { return read_err_; }

 private:
  Child() = default;
  void kill();
  bool stopPumping(const std::function<void(Pipe, std::string_view)>& on_chunk);
  bool waitExit(const base::Context& ctx);
  void closeAll();

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1, pidfd_ = -1;
  bool own_group_ = true;
  bool reaped_ = true;
  bool cancelled_ = false;
  std::optional<base::Error> read_err_;
};

// The outcome of `status` as returned by waitpid.
ExitResult ExitResultFromStatus(int status);

}  // namespace tolva::fs
