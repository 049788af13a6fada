#include "flow/actions/shell_output.h"

#include <fmt/format.h>

#include <algorithm>

#include "flow/actions/shell.h"
#include "fs/text.h"

namespace tolva::flow::actions {

size_t OutputLimit(int32_t max) {
  if (max == -1) return kMaxShellOutputBytes;
  if (max == 0) return kDefaultMaxOutputChars;
  return std::min(static_cast<size_t>(max), kMaxShellOutputBytes);
}

namespace {

// The output's text within `limit` bytes, and whether the cap cut anything off.
struct laidOutput {
  std::string text;
  bool cut = false;
};

laidOutput LayOutShellOutput(std::string_view stdout_text, std::string_view stderr_text, size_t limit) {
  // Lay out at most one byte beyond the cap: enough to tell whether the cut falls inside a
  // character, and whether anything was cut, without copying an output that is far longer.
  size_t room = limit + 1;
  laidOutput out;
  std::string& text = out.text;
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
    add(kStderrHeading);
    add(stderr_text);
    add("\n");
  }
  out.cut = text.size() > limit;
  if (out.cut) text.resize(fs::CutToBytes(text, limit).size());
  return out;
}

}  // namespace

base::Result<std::string> buildShellOutput(std::string_view stdout_text, std::string_view stderr_text, int32_t max) {
  if (max < -1) return base::Fail("Invalid max characters");
  return LayOutShellOutput(stdout_text, stderr_text, OutputLimit(max)).text;
}

namespace {

// Keeps what the output can ever show of a stream: the cap and one byte more, which tells
// whether the cut falls inside a character. The rest is dropped as it arrives.
bool Keep(std::string& stream, size_t base, size_t limit, std::string_view lines) {
  size_t room = base + limit + 1;
  if (stream.size() >= room) return false;
  stream.append(lines.substr(0, room - stream.size()));
  return true;
}

}  // namespace

void ShellOutputWriter::AppendStdout(std::string_view lines) {
  std::lock_guard lock(mu_);
  if (done_ || !Keep(stdout_, kStdoutHeading.size(), OutputLimit(max_), lines)) return;
  changedLocked();
}

void ShellOutputWriter::AppendStderr(std::string_view lines) {
  std::lock_guard lock(mu_);
  if (done_ || !Keep(stderr_, 0, OutputLimit(max_), lines)) return;
  changedLocked();
}

std::string ShellOutputWriter::outputLocked() const {
  if (done_) return output_;
  return buildShellOutput(stdoutText(), stderr_, max_).value_or("");
}

void ShellOutputWriter::FinishStreams(std::string_view suffix, std::string_view if_empty) {
  std::lock_guard lock(mu_);
  if (done_) return;
  // The kept streams hold a byte more than the cap allows, so a cut shows here too.
  laidOutput laid = max_ < -1 ? laidOutput{} : LayOutShellOutput(stdoutText(), stderr_, OutputLimit(max_));
  std::string out = std::move(laid.text);
  if (out.empty()) {
    out = if_empty;
  } else {
    // Said where the cap cut the output, to the user and to the agent alike, so neither takes
    // the part for the whole.
    if (laid.cut) out += fmt::format("\n… (output cut at {} characters)", OutputLimit(max_));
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
