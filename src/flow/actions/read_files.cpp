#include <fmt/format.h>

#include <algorithm>

#include "flow/actions/file_actions.h"
#include "flow/actions/file_status.h"
#include "fs/path.h"
#include "styling/ansi.h"
#include "theme/render.h"

namespace tolva::flow::actions {

namespace {
std::string JoinPaths(const std::vector<std::string>& paths) { return fmt::format("{}", fmt::join(paths, ", ")); }
}  // namespace

std::shared_ptr<ActionExecutionWriter> ReadFilesAction::Execute(const base::Context&, std::chrono::milliseconds) {
  record_.Start();
  path2Content_.clear();
  std::string summary;
  for (const auto& path : Paths) {
    auto content = fs::ReadRegularFile(path);
    if (content) {
      summary += fmt::format("Read the content of {}\n", path);
      store(path, std::move(*content));
      continue;
    }
    std::string line = FileMissing(path) ? fmt::format("File '{}' does not exist.\n", path)
                                         : fmt::format("Error reading file '{}': {}\n", path, content.error().message());
    summary += line;
    store(path, std::move(line));
  }
  record_.SetResult(summary);
  return ActionExecutionWriter::Finished(std::move(summary));
}

bool ReadFilesAction::NeedConfirmation() const {
  // Reading below the working directory is the agent's job; anything else (~/.ssh, /etc, a
  // link out of the tree) is shown to the user first.
  return std::any_of(Paths.begin(), Paths.end(), [](const std::string& p) { return !fs::IsInsideWorkingDirectory(p); });
}

void ReadFilesAction::store(const std::string& path, std::string entry) {
  for (auto& [p, content] : path2Content_) {
    if (p == path) {
      content = std::move(entry);
      return;
    }
  }
  path2Content_.emplace_back(path, std::move(entry));
}

std::string ReadFilesAction::GetExecutionResultForModel() const {
  if (!record_.Executed()) ProgrammingError(kResultBeforeExecution);
  std::string out;
  for (const auto& [path, content] : path2Content_) out += fmt::format("{}\n{}\n", path, content);
  return out;
}

std::string ReadFilesAction::RenderExecutePreview(const theme::Theme& theme, int width) const {
  return theme::RenderActionOutput(styling::Visible(fmt::format("Reading the content of [{}]", JoinPaths(Paths))),
                                   theme, width);
}

std::string ReadFilesAction::String() const { return fmt::format("{}: [{}]", ActionType(), JoinPaths(Paths)); }

}  // namespace tolva::flow::actions
