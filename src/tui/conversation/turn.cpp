#include "tui/conversation/turn.h"

#include "base/log.h"

namespace tolva::tui {
namespace {

namespace log = base::log;

}  // namespace

const char* turnStageName(turnStage stage) {
  switch (stage) {
    case turnStage::Idle: return "Idle";
    case turnStage::Thinking: return "Thinking";
    case turnStage::Previewing: return "Previewing";
    case turnStage::AwaitingApproval: return "AwaitingApproval";
    case turnStage::Executing: return "Executing";
  }
  return "";
}

void conversationTurn::enter(turnStage stage) {
  if (stage == stage_) return;
  stage_ = stage;
  log::Info("Conversation turn", "stage", turnStageName(stage));
}

term::Cmd conversationTurn::think(askAgentFunc ask, flow::RequestConfig config,
                                  std::shared_ptr<conversationSession> session, std::string text) {
  enter(turnStage::Thinking);
  op_ = term::NewOperation();
  return fetchModelResponse(std::move(ask), std::move(config), std::move(session), std::move(text), op_.context(),
                            op_.id());
}

term::Cmd conversationTurn::previewNext(const theme::Theme& theme, int width) {
  active = pending.front();
  pending.erase(pending.begin());
  enter(turnStage::Previewing);
  op_ = term::NewOperation();
  return consumeAction(active, theme, width, op_.id());
}

term::Cmd conversationTurn::execute() {
  enter(turnStage::Executing);
  op_ = term::NewOperation();
  return executeAction(active, op_.context(), op_.id());
}

void conversationTurn::end() {
  enter(turnStage::Idle);
  // The operation stays as it is: a request given up still gets its cancellation, and a done
  // one has nothing left to end. A new stage replaces it.
}

bool conversationTurn::awaits(uint64_t op, turnStage expected, const char* type) const {
  if (stage_ == expected && op_.answers(op)) return true;
  log::Debug("Dropping a late conversation message", "type", type, "op", op, "stage", turnStageName(stage_));
  return false;
}

}  // namespace tolva::tui
