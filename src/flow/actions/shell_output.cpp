#include "flow/actions/shell_output.h"

#include <limits>

#include "flow/actions/shell.h"
#include "fs/text.h"

namespace tolva::flow::actions {

base::Result<std::string> buildShellOutput(std::string_view stdout_text, std::string_view stderr_text, int32_t max) {
  if (max < -1) return base::Fail("Invalid max characters");
  size_t limit = max == -1 ? std::numeric_limits<size_t>::max() : max == 0 ? kDefaultMaxOutputChars : max;
  // Lay out at most one byte beyond the cap: enough to tell whether the cut falls inside a
  // character, without copying an output that is far longer than the cap.
  size_t room = limit == std::numeric_limits<size_t>::max() ? limit : limit + 1;
  std::string text;
  auto add = [&](std::string_view piece) {
    size_t take = std::min(piece.size(), room - text.size());
    text.append(piece.substr(0, take));
  };
  if (!stdout_text.empty()) {
    text.reserve(std::min(room, stdout_text.size() + stderr_text.size() + 18));
    add(kStdoutHeading);
    add(stdout_text);
    add("\n");
  }
  if (!stderr_text.empty()) {
    add("STDERR:\n");
    add(stderr_text);
    add("\n");
  }
  if (text.size() > limit) text.resize(fs::CutToBytes(text, limit).size());
  return text;
}

void ShellOutputWriter::AppendStdout(std::string_view lines) {
  std::lock_guard lock(mu_);
  if (done_) return;
  stdout_.append(lines);
  changedLocked();
}

void ShellOutputWriter::AppendStderr(std::string_view lines) {
  std::lock_guard lock(mu_);
  if (done_) return;
  stderr_.append(lines);
  changedLocked();
}

std::string ShellOutputWriter::outputLocked() const {
  if (done_) return output_;
  return buildShellOutput(stdoutText(), stderr_, max_).value_or("");
}

void ShellOutputWriter::FinishStreams(std::string_view suffix, std::string_view if_empty) {
  std::lock_guard lock(mu_);
  if (done_) return;
  std::string out;
  if (max_ == -1 && stderr_.empty() && !stdoutText().empty()) {
    // The whole of a long output: it is laid out already in the buffer it fills.
    out = std::move(stdout_);
    out += '\n';
  } else {
    out = outputLocked();
  }
  if (out.empty()) {
    out = if_empty;
  } else {
    out += suffix;
  }
  output_ = std::move(out);
  done_ = true;
  finishedLocked();
  changedLocked();
}

void ShellOutputWriter::finishedLocked() {
  std::string().swap(stdout_);
  std::string().swap(stderr_);
}

}  // namespace tolva::flow::actions
