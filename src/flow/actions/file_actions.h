// The simple local actions: reading files, writing a file, writing an image and presenting a
// web search's summary. Each finishes its work inside Execute.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "flow/actions/action.h"
#include "flow/actions/write_target.h"
#include "flow/actions/execution_record.h"
#include "flow/activity.h"

namespace tolva::flow::actions {

// The most one read action gathers from all its files together (each file alone may hold
// fs::kMaxReadFileBytes).
inline constexpr int64_t kMaxReadTotalBytes = int64_t{16} << 20;

class ReadFilesAction final : public RecordedAction, public flow::ReadFilesAction {
 public:
  explicit ReadFilesAction(flow::ReadFilesAction msg) : flow::ReadFilesAction(std::move(msg)) {}

  std::string ActionType() const override { return "read_file_action"; }
  std::shared_ptr<ActionExecutionWriter> Execute(const base::Context& ctx, std::chrono::milliseconds timeout) override;
  // Each path followed by its content or its error text.
  std::string GetExecutionResultForModel() const override;
  // True when a path lies outside the working directory (symbolic links resolved).
  bool NeedConfirmation() const override;
  std::string RenderExecutePreview(const theme::Theme& theme, int width) const override;
  std::string String() const override;

  // Path and content (or error text) per distinct path, in the order first requested.
  const std::vector<std::pair<std::string, std::string>>& Path2Content() const { return path2Content_; }

 private:
  void store(const std::string& path, std::string entry);

  std::vector<std::pair<std::string, std::string>> path2Content_;
};

class WriteFileAction final : public RecordedAction, public flow::WriteFileAction {
 public:
  explicit WriteFileAction(flow::WriteFileAction msg) : flow::WriteFileAction(std::move(msg)) {}

  std::string ActionType() const override { return "create_file_action"; }
  std::shared_ptr<ActionExecutionWriter> Execute(const base::Context& ctx, std::chrono::milliseconds timeout) override;
  bool NeedConfirmation() const override { return true; }
  std::string RenderExecutePreview(const theme::Theme& theme, int width) const override;
  std::string String() const override;
 private:
  // Where the preview resolved the path to; the write goes ahead only if it still leads there.
  mutable ShownTarget shown_;
};

class CreateImageAction final : public RecordedAction, public flow::CreateImageAction {
 public:
  explicit CreateImageAction(flow::CreateImageAction msg) : flow::CreateImageAction(std::move(msg)) {}

  std::string ActionType() const override { return "create_image_action"; }
  std::shared_ptr<ActionExecutionWriter> Execute(const base::Context& ctx, std::chrono::milliseconds timeout) override;
  bool NeedConfirmation() const override { return true; }
  std::string RenderExecutePreview(const theme::Theme& theme, int width) const override;
  std::string String() const override;
 private:
  // Where the preview resolved the path to; the write goes ahead only if it still leads there.
  mutable ShownTarget shown_;
};

// A web search the agent made, shown to the user; never sent by the agent as an action.
class RealtimeKnowledgeAction final : public Action {
 public:
  RealtimeKnowledgeAction(std::string query, std::string result) : Query(std::move(query)), Result(std::move(result)) {}

  std::string ActionType() const override { return "realtime_knowledge_action"; }
  std::shared_ptr<ActionExecutionWriter> Execute(const base::Context& ctx, std::chrono::milliseconds timeout) override;
  std::string GetExecutionResult() const override;
  std::string GetExecutionResultForModel() const override;
  bool NeedConfirmation() const override { return false; }
  std::string RenderExecutePreview(const theme::Theme&, int) const override { return ""; }
  std::string String() const override;

  std::string Query;
  std::string Result;
};

}  // namespace tolva::flow::actions
