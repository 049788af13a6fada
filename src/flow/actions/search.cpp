/*
 * Turns a term and a directory into a grep command line and hands it to a shell action, which runs
 * it and keeps the result. The result getters forward to that shell action, so Execute has to come
 * first: before it there is nothing to ask, and asking is a programming error.
 */
#include "flow/actions/search.h"

#include <fmt/format.h>

#include "fs/path.h"
#include "styling/ansi.h"
#include "theme/render.h"

namespace tolva::flow::actions {

namespace {
constexpr const char* kNoCommand = "No command to run";
}

std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string LocalSearchAction::CommandLine() const {
  // A directory that begins with "-" would be read by grep as an option.
  std::string dir = Dir.starts_with('-') ? "./" + Dir : Dir;
  // The -e makes grep take the next word as the pattern even when the term begins with "-".
  return fmt::format("grep -irn {} -e {}", ShellQuote(dir), ShellQuote(Term));
}

std::shared_ptr<ActionExecutionWriter> LocalSearchAction::Execute(const base::Context& ctx,
                                                                  std::chrono::milliseconds timeout) {
  // A repeated Execute replaces the previous shell action, whose destructor cancels its command if
  // that is still running.
  shell_ = std::make_shared<RunShellAction>(flow::RunShellAction{.Command = CommandLine(), .MaxOutputChars = MaxOutputChars});
  return shell_->Execute(ctx, timeout);
}

bool LocalSearchAction::NeedConfirmation() const { return !fs::IsInsideWorkingDirectory(Dir.empty() ? "." : Dir); }

std::string LocalSearchAction::GetExecutionResult() const {
  if (!shell_) ProgrammingError(kNoCommand);
  return shell_->GetExecutionResult();
}

std::string LocalSearchAction::GetExecutionResultForModel() const {
  if (!shell_) ProgrammingError(kNoCommand);
  if (!shell_->Executed()) ProgrammingError(kResultBeforeExecution);
  return shell_->GetExecutionResultForModel();
}

std::string LocalSearchAction::RenderExecutePreview(const theme::Theme& theme, int width) const {
  return theme::RenderActionOutput(styling::Visible(String()), theme, width);
}

std::string LocalSearchAction::String() const { return fmt::format("Searching [{}] at [{}].", Term, Dir); }

}  // namespace tolva::flow::actions
