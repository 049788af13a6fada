#include <fmt/format.h>

#include "flow/actions/base64.h"
#include "flow/actions/file_actions.h"
#include "flow/actions/file_write.h"
#include "flow/actions/write_target.h"
#include "styling/ansi.h"
#include "theme/render.h"

namespace tolva::flow::actions {

std::shared_ptr<ActionExecutionWriter> CreateImageAction::Execute(const base::Context&, std::chrono::milliseconds) {
  record_.Start();
  std::string result;
  if (auto why = shown_.changed(Path)) {
    result = *why;
  } else if (Image.empty()) {
    result = "Failed to generate image";
  } else {
    auto bytes = DecodeBase64(Image);
    // The picture can be large; the action never needs it again.
    std::string().swap(Image);
    if (!bytes) {
      result = bytes.error().message();
    } else if (auto st = WriteWholeFile(Path, *bytes); !st) {
      result = fmt::format("failed to write image {}", st.error().message());
    } else {
      result = fmt::format("An image is created at {}", Path);
    }
  }
  record_.SetResult(result);
  return ActionExecutionWriter::Finished(std::move(result));
}

std::string CreateImageAction::RenderExecutePreview(const theme::Theme& theme, int width) const {
  // The description says nothing about where the picture goes: the path, the size and any
  // file it replaces are what the user approves.
  std::string where;
  if (Image.empty()) {
    where = "There is no image data: nothing will be written.";
  } else if (auto bytes = DecodeBase64(Image); !bytes) {
    where = "The image data is not valid Base64: nothing will be written.";
  } else {
    WriteTarget target = InspectWriteTarget(Path);
    shown_.remember(target);
    where = DescribeWrite(target, bytes->size());
  }
  return theme::RenderActionOutput(
      styling::Visible(fmt::format("About to generate image based on the description:\n{}\n{}", Description, where)),
      theme, width);
}

std::string CreateImageAction::String() const { return fmt::format("{}: {}", ActionType(), Description); }

}  // namespace tolva::flow::actions
