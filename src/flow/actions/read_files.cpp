/*
 * Reads the requested files in turn under one shared byte budget. It builds two outputs: a short
 * summary for the record and the writer, and a list of paths with their content, from which the
 * model's text is made. A file that can't be read gets its error as its entry, and the loop goes
 * on with the next path.
 */
#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>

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
  // Starting the record clears only the summary of an earlier run; its entries have to be dropped
  // here.
  path2Content_.clear();
  std::string summary;
  int64_t budget = kMaxReadTotalBytes;
  // The same file under another spelling (a link, "./a" and "a") is read and counted once.
  std::map<std::pair<dev_t, ino_t>, std::string> seen;
  for (const auto& path : Paths) {
    struct stat st {};
    auto full = fs::expandPath(path);
    // A failed check is not an error yet: it only bypasses the duplicate and budget tests, and the
    // read below supplies the message.
    bool regular = full && ::stat(full->c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (regular) {
      // Device and inode are compared together because inode numbers repeat across file systems.
      if (auto it = seen.find({st.st_dev, st.st_ino}); it != seen.end()) {
        summary += fmt::format("Read the content of {}\n", path);
        // For an identical spelling the entry must stay, or the content would be replaced by a
        // note pointing to itself.
        if (it->second != path) store(path, fmt::format("The same file as {}; its content is given there.", it->second));
        continue;
      }
    }
    // A refused file uses no budget: with 3 MiB left a 4 MiB file is turned down, but a later one
    // of 2 MiB can still be tried.
    if (regular && st.st_size > budget) {
      std::string line = fmt::format("Error reading file '{}': the files of one read may hold {} MiB together\n",
                                     path, kMaxReadTotalBytes >> 20);
      summary += line;
      store(path, std::move(line));
      continue;
    }
    // The remaining budget is passed as a limit too, since the file may have grown since its size
    // was taken.
    auto content = fs::ReadRegularFile(path, std::min(fs::kMaxReadFileBytes, budget));
    if (content) {
      budget -= static_cast<int64_t>(content->size());
      // Noted only after a successful read, so a file that failed is tried again under its next
      // spelling.
      if (regular) seen.emplace(std::pair{st.st_dev, st.st_ino}, path);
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

// An existing path has its entry replaced in place, which keeps the order of first request.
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
  // Checked here because the text comes from the list of entries, not from the record, which makes
  // this check itself.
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
