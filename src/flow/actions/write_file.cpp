#include <fmt/format.h>

#include "flow/actions/file_actions.h"
#include "flow/actions/file_write.h"
#include "flow/actions/write_target.h"
#include "styling/ansi.h"
#include "theme/render.h"

namespace tolva::flow::actions {

std::shared_ptr<ActionExecutionWriter> WriteFileAction::Execute(const base::Context&, std::chrono::milliseconds) {
  record_.Start();
  if (auto why = shown_.changed(Path)) {
    record_.SetResult(*why);
    return ActionExecutionWriter::Finished(*why);
  }
  auto st = WriteWholeFile(Path, Content);
  std::string result = st ? fmt::format("{} is created.", Path)
                          : fmt::format("an error occured when creating the {}, error: {}", Path, st.error().message());
  record_.SetResult(result);
  return ActionExecutionWriter::Finished(std::move(result));
}

std::string WriteFileAction::RenderExecutePreview(const theme::Theme& theme, int width) const {
  // Where the content really lands and what it replaces: an approved "new file" must not turn
  // out to be an existing one, or a link to one elsewhere.
  WriteTarget target = InspectWriteTarget(Path);
  shown_.remember(target);
  std::string heading = !target.Exists     ? fmt::format("About to create a new file {} with content:", Path)
                        : target.Regular   ? fmt::format("About to replace the existing file {} with content:", Path)
                                           : fmt::format("About to write to {} with content:", Path);
  // The path and content show as they will be written: nothing in them may colour, hide or move the text.
  return theme::RenderActionOutput(styling::Visible(heading + "\n" + DescribeWrite(target, Content.size())), theme,
                                   width) +
         "\n" + theme::RenderAddedLines(styling::Visible(Content), theme, width);
}

std::string WriteFileAction::String() const { return fmt::format("{}: {}\n{}", ActionType(), Path, Content); }

}  // namespace tolva::flow::actions
