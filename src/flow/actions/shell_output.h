// The writer of a running command: standard output and standard error grow line by line, and
// the capped text the user sees is laid out only when somebody reads it, so a long output costs
// time linear in its size however many lines it has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "flow/actions/writer.h"

namespace tolva::flow::actions {

inline constexpr std::string_view kStdoutHeading = "STDOUT:\n";
inline constexpr std::string_view kStderrHeading = "STDERR:\n";

class ShellOutputWriter final : public ActionExecutionWriter {
 public:
  // `max` must be valid for buildShellOutput.
  explicit ShellOutputWriter(int32_t max) : max_(max) {}

  // Appends complete lines (each ending in a line feed) to one of the two streams.
  void AppendStdout(std::string_view lines);
  void AppendStderr(std::string_view lines);
  // Ends the run: the final output is the output so far followed by `suffix`, or `if_empty`
  // when the command printed nothing.
  void FinishStreams(std::string_view suffix, std::string_view if_empty);

 private:
  std::string outputLocked() const override;
  void finishedLocked() override;

  std::string_view stdoutText() const { return std::string_view(stdout_).substr(kStdoutHeading.size()); }

  const int32_t max_;
  // Standard output behind its heading, so that a long uncapped output is final as it stands.
  std::string stdout_{kStdoutHeading};
  std::string stderr_;
};

}  // namespace tolva::flow::actions
