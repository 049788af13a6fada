// The contract every local action follows: what the agent asked for, how it is previewed,
// whether the user must approve it, how it runs and what it reports back.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "flow/actions/writer.h"
#include "theme/theme.h"

namespace tolva::flow::actions {

class Action {
 public:
  virtual ~Action() = default;

  // The type name the agent uses for this kind of action.
  virtual std::string ActionType() const = 0;
  // Starts the action and returns its progress record. Only the shell-based actions use the
  // context and the timeout; the others finish before returning.
  virtual std::shared_ptr<ActionExecutionWriter> Execute(const base::Context& ctx,
                                                         std::chrono::milliseconds timeout) = 0;
  // The result shown to the user, once executed.
  virtual std::string GetExecutionResult() const = 0;
  // The result sent back to the agent, once executed.
  virtual std::string GetExecutionResultForModel() const = 0;
  virtual bool NeedConfirmation() const = 0;
  // The styled text shown before the action runs, for a screen `width` columns wide.
  virtual std::string RenderExecutePreview(const theme::Theme& theme, int width) const = 0;
  virtual std::string String() const = 0;
};

// Asking for a result before the action ran is a fault in the caller: the text goes to the log
// and to standard error, and the program stops.
[[noreturn]] void ProgrammingError(std::string_view text);

// How long the conversation lets a shell-based action run before it is cancelled.
inline constexpr std::chrono::seconds kExecuteTimeout{60};

inline constexpr const char* kResultBeforeExecution = "Tries to fetch execution result without executing it";

}  // namespace tolva::flow::actions
