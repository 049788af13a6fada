// Changing an existing file with search-and-replace blocks the agent sends.
#pragma once

#include <string>
#include <string_view>

#include "flow/actions/action.h"
#include "flow/actions/execution_record.h"
#include "flow/actions/write_target.h"
#include "flow/activity.h"

namespace tolva::flow::actions {

class ModifyFileAction final : public RecordedAction, public flow::ModifyFileAction {
 public:
  explicit ModifyFileAction(flow::ModifyFileAction msg) : flow::ModifyFileAction(std::move(msg)) {}

  std::string ActionType() const override { return "modify_file_action"; }
  // Applies the blocks in order, each to every occurrence of its old text, and writes the file
  // back (also when nothing applied); the result names every block that could not be found.
  std::shared_ptr<ActionExecutionWriter> Execute(const base::Context& ctx, std::chrono::milliseconds timeout) override;
  bool NeedConfirmation() const override { return true; }
  std::string RenderExecutePreview(const theme::Theme& theme, int width) const override;
  std::string String() const override;

 private:
  std::string apply();

  // Where the preview resolved the path to; the change goes ahead only if it still leads there.
  mutable ShownTarget shown_;
};

// A line-by-line comparison by position (not a longest-common-subsequence diff): equal lines
// with two spaces in front, differing ones as a "- " line and a "+ " line, leftovers of either
// side as "- " or "+ " lines; each line rendered for `width`, joined by line feeds.
std::string generateDiff(const theme::Theme& theme, std::string_view old_text, std::string_view new_text,
                         int width);

// Replaces every non-overlapping occurrence of `from` (not empty) in `text`, left to right in
// one pass; returns how many were replaced.
size_t ReplaceAll(std::string& text, std::string_view from, std::string_view to);

}  // namespace tolva::flow::actions
