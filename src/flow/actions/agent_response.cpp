#include "flow/actions/agent_response.h"

#include <fmt/format.h>

#include <optional>

#include "flow/actions/file_actions.h"
#include "flow/actions/modify_file.h"
#include "flow/actions/search.h"
#include "flow/actions/shell.h"
#include "theme/render.h"

namespace tolva::flow::actions {

namespace {

// An action that cannot be what it says: a path or a command with a NUL byte, which no file
// name or shell word holds (the part before it would be used instead). It runs nothing; the
// user is shown why, and the agent is told the same as the action's result.
class RefusedAction final : public Action {
 public:
  RefusedAction(std::string type, std::string what) : type_(std::move(type)), what_(std::move(what)) {}

  std::string ActionType() const override { return type_; }
  std::shared_ptr<ActionExecutionWriter> Execute(const base::Context&, std::chrono::milliseconds) override {
    return ActionExecutionWriter::Finished("");
  }
  std::string GetExecutionResult() const override { return ""; }
  std::string GetExecutionResultForModel() const override {
    return "The action was refused and nothing was done: " + what_ + " holds a NUL byte, which no file name or command can contain.";
  }
  bool NeedConfirmation() const override { return false; }
  std::string RenderExecutePreview(const theme::Theme& theme, int width) const override {
    return theme::RenderError("Refused: the agent asked for " + what_ + " with a NUL byte in it (shown as ␀); nothing was done.",
                              theme, width);
  }
  std::string String() const override { return "refused " + type_; }

 private:
  std::string type_;
  std::string what_;
};

bool HasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// `text` with each NUL byte shown as "␀", for telling the user what was asked.
std::string ShownNul(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '\0' ? std::string("␀") : std::string(1, c);
  return out;
}

// The first path or command of the request with a NUL byte, described; nullopt when none has.
std::optional<std::string> NulIn(const LocalExecutionRequested& req) {
  auto path = [](std::string_view kind, std::string_view p) { return fmt::format("{} \"{}\"", kind, ShownNul(p)); };
  if (req.ReadFiles) {
    for (const std::string& p : req.ReadFiles->Paths) {
      if (HasNul(p)) return path("the path", p);
    }
  }
  if (req.WriteFile && HasNul(req.WriteFile->Path)) return path("the path", req.WriteFile->Path);
  if (req.ModifyFile && HasNul(req.ModifyFile->Path)) return path("the path", req.ModifyFile->Path);
  if (req.CreateImage && HasNul(req.CreateImage->Path)) return path("the path", req.CreateImage->Path);
  if (req.LocalSearch && HasNul(req.LocalSearch->Dir)) return path("the folder", req.LocalSearch->Dir);
  if (req.RunShell && HasNul(req.RunShell->Command)) return path("the command", req.RunShell->Command);
  return std::nullopt;
}

void AppendLocalActions(const LocalExecutionRequested& req, std::vector<std::shared_ptr<Action>>& out) {
  if (auto what = NulIn(req)) {
    out.push_back(std::make_shared<RefusedAction>("refused_action", *what));
    return;
  }
  if (req.ReadFiles) out.push_back(std::make_shared<ReadFilesAction>(*req.ReadFiles));
  if (req.WriteFile) out.push_back(std::make_shared<WriteFileAction>(*req.WriteFile));
  if (req.ModifyFile) out.push_back(std::make_shared<ModifyFileAction>(*req.ModifyFile));
  if (req.RunShell) out.push_back(std::make_shared<RunShellAction>(*req.RunShell));
  if (req.CreateImage) out.push_back(std::make_shared<CreateImageAction>(*req.CreateImage));
  if (req.LocalSearch) out.push_back(std::make_shared<LocalSearchAction>(*req.LocalSearch));
}

}  // namespace

AgentResponse activityStepsToAgentResponse(const std::vector<ActivityStep>& steps) {
  AgentResponse resp;
  for (const auto& step : steps) {
    if (!step.AgentActivity) continue;
    const AgentActivity& act = *step.AgentActivity;
    if (act.LocalExecutionRequested) AppendLocalActions(*act.LocalExecutionRequested, resp.Actions);
    if (act.HalvicSearched) {
      resp.Actions.push_back(
          std::make_shared<RealtimeKnowledgeAction>(act.HalvicSearched->Query, act.HalvicSearched->Summary));
    }
    // Assigned, not appended: messages "a" and then "b" leave "b", and a step without a message
    // keeps the earlier text.
    if (act.AgentMessaged) resp.Speak = act.AgentMessaged->Text;
    if (act.PlanGenerated) resp.Plan = act.PlanGenerated->Plan;
  }
  return resp;
}

AgentResponse ToAgentResponse(const ListActivitiesResponse& response) {
  return activityStepsToAgentResponse(response.ActivitySteps);
}

}  // namespace tolva::flow::actions
