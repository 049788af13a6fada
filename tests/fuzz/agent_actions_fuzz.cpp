// The agent's activity list, as the conversation reads it: decoded, turned into actions, and
// each action previewed at two widths the way it is shown before the user approves it. No
// action runs here. A preview may carry only colours and whole UTF-8 characters, and the
// command or content the user approves must be visible in it as it will run or be written.
#include <fmt/format.h>

#include <regex>

#include "flow/actions/agent_response.h"
#include "flow/actions/base64.h"
#include "flow/actions/file_actions.h"
#include "flow/actions/modify_file.h"
#include "flow/actions/search.h"
#include "flow/actions/shell.h"
#include "flow/actions/write_target.h"
#include "flow/wire.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/text_checks.h"
#include "styling/ansi.h"
#include "theme/theme.h"

namespace {

using namespace tolva;

std::string WithoutSpace(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\n' && c != '\t') out += c;
  }
  return out;
}

// Every character of `text` reads in `preview` (controls as their symbols), apart from where
// the lines were wrapped.
void CheckShown(std::string_view preview, std::string_view text, std::string_view what) {
  std::string visible = WithoutSpace(styling::Strip(preview));
  FUZZ_CHECK_MSG(visible.find(WithoutSpace(styling::Visible(text))) != std::string::npos,
                 fmt::format("the {} {} does not show as it is in the preview {}", what, fuzz::Quote(text),
                             fuzz::Quote(preview)));
}

// `text` without the lines that say how many blank lines were left out of a command.
std::string WithoutBlankRunMarkers(std::string text) {
  static const std::regex marker(R"(\[[0-9]+ blank lines\])");
  return std::regex_replace(text, marker, "");
}

// The preview of a write says what happens to the file it lands in, after following links.
void CheckTargetStated(std::string_view preview, std::string_view type) {
  std::string plain = styling::Strip(preview);
  std::string joined;
  for (char c : plain) joined += c == '\n' ? ' ' : c;
  bool stated = false;
  for (const char* s : {"a new file.", "replacing the existing file of", "is not a regular file", "cannot be written",
                        "nothing will be written", "does not exist: nothing will be changed", "cannot be read"}) {
    stated = stated || WithoutSpace(joined).find(WithoutSpace(s)) != std::string::npos;
  }
  FUZZ_CHECK_MSG(stated, fmt::format("the {} preview does not say what happens to the file: {}", type, fuzz::Quote(preview)));
}

// Where the bytes land, links followed, reads in the preview: approving a write to "a" must
// never write somewhere the preview did not name.
void CheckLandingShown(std::string_view preview, std::string_view path) {
  auto target = flow::actions::InspectWriteTarget(path);
  if (!target.Resolved.empty()) CheckShown(preview, target.Resolved, "place written to");
}

void CheckPreview(const flow::actions::Action& action, int width) {
  std::string preview = action.RenderExecutePreview(theme::DarkTheme(), width);
  std::string problem = fuzz::Utf8Problem(preview);
  if (problem.empty()) problem = fuzz::TerminalProblem(preview, true);
  FUZZ_CHECK_MSG(problem.empty(), fmt::format("{} preview: {}", action.ActionType(), problem));
  if (!action.NeedConfirmation()) return;
  if (auto* shell = dynamic_cast<const flow::actions::RunShellAction*>(&action)) {
    CheckShown(WithoutBlankRunMarkers(preview), WithoutBlankRunMarkers(shell->Command), "command");
  } else if (auto* write = dynamic_cast<const flow::actions::WriteFileAction*>(&action)) {
    CheckShown(preview, write->Path, "path");
    CheckShown(preview, write->Content, "content");
    CheckTargetStated(preview, "write");
    CheckLandingShown(preview, write->Path);
  } else if (auto* image = dynamic_cast<const flow::actions::CreateImageAction*>(&action)) {
    CheckTargetStated(preview, "image");
    if (!image->Image.empty() && flow::actions::DecodeBase64(image->Image)) CheckLandingShown(preview, image->Path);
  } else if (auto* modify = dynamic_cast<const flow::actions::ModifyFileAction*>(&action)) {
    CheckShown(preview, modify->Path, "path");
    CheckTargetStated(preview, "modify");
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(agent_actions) {
  fuzz::DrawInTrueColour();
  flow::ListActivitiesResponse response;
  if (!flow::DecodeJSON(fuzz::AsText(data, size), response)) return 0;
  auto agent = flow::actions::ToAgentResponse(response);
  for (const auto& action : agent.Actions) {
    FUZZ_CHECK(!action->ActionType().empty());
    (void)action->String();
    for (int width : {40, 100}) CheckPreview(*action, width);
  }
  if (agent.Plan) (void)agent.Plan->String();
  return 0;
}
