// Running a command line the agent proposes, with its output streamed into the writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "flow/actions/action.h"
#include "flow/activity.h"

namespace tolva::flow::actions {

inline constexpr int32_t kDefaultMaxOutputChars = 4096;
// The most output a command's result holds, also when the agent asks for no cap: a command
// such as `yes` must not fill the memory.
inline constexpr size_t kMaxShellOutputBytes = size_t{1} << 20;
inline constexpr const char* kCancelledText = "\nThe command is cancelled by the user.";

class RunShellAction final : public Action, public flow::RunShellAction {
 public:
  explicit RunShellAction(flow::RunShellAction msg);
  // Stops the command if it still runs.
  ~RunShellAction() override;

  std::string ActionType() const override { return "run_shell_action"; }
  // Returns a running writer at once; a worker runs "/bin/sh -c Command" in its own process
  // group and fills the writer. The command ends with `ctx` or after `timeout`, whichever comes
  // first, and then its whole process group is killed.
  std::shared_ptr<ActionExecutionWriter> Execute(const base::Context& ctx, std::chrono::milliseconds timeout) override;
  // The final output, or "" while the command runs.
  std::string GetExecutionResult() const override;
  std::string GetExecutionResultForModel() const override { return GetExecutionResult(); }
  bool NeedConfirmation() const override { return true; }
  std::string RenderExecutePreview(const theme::Theme& theme, int width) const override;
  std::string String() const override;

  bool Executed() const;

 private:
  struct Run;
  std::shared_ptr<Run> run_;
};

// "STDOUT:\n<stdout>\n" when there is standard output, then "STDERR:\n<stderr>\n" when there is
// standard error, cut to the first `max` bytes (4096 for 0, kMaxShellOutputBytes for -1 and at
// most that for any value) at a character
// boundary. A max below -1 fails with "Invalid max characters".
base::Result<std::string> buildShellOutput(std::string_view stdout_text, std::string_view stderr_text, int32_t max);

// The bytes an output capped by `max` (valid for buildShellOutput) may hold.
size_t OutputLimit(int32_t max);

}  // namespace tolva::flow::actions
