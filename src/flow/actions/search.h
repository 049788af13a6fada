// Searching the working tree with grep, through the shell action and without asking the user.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "flow/actions/shell.h"

namespace tolva::flow::actions {

class LocalSearchAction final : public Action, public flow::LocalSearchAction {
 public:
  explicit LocalSearchAction(flow::LocalSearchAction msg) : flow::LocalSearchAction(std::move(msg)) {}

  std::string ActionType() const override { return "grep_search_action"; }
  // Runs a case-insensitive recursive grep with line numbers for Term below Dir; each reaches
  // grep as exactly one literal argument.
  std::shared_ptr<ActionExecutionWriter> Execute(const base::Context& ctx, std::chrono::milliseconds timeout) override;
  std::string GetExecutionResult() const override;
  std::string GetExecutionResultForModel() const override;
  // True when Dir lies outside the working directory (symbolic links resolved).
  bool NeedConfirmation() const override;
  std::string RenderExecutePreview(const theme::Theme& theme, int width) const override;
  std::string String() const override;

  // The grep command line Execute runs.
  std::string CommandLine() const;

 private:
  std::shared_ptr<RunShellAction> shell_;
};

// `text` in POSIX single quotes, each single quote inside written as '\'' : the shell takes the
// whole as one word and expands nothing in it.
std::string ShellQuote(std::string_view text);

}  // namespace tolva::flow::actions
