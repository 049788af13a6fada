// JSON reading and writing of the service records.
//
// Reading: keys match without regard to letter case, unknown keys are ignored, a missing key
// or null leaves a field empty (null makes a sub-record absent), and a value of the wrong JSON
// type is an error. Writing: every field under its key, except the fields of the records the
// client sends that are left out when empty.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"
#include "base/log.h"
#include "flow/api.h"

// Every record that travels, leaves first.
#define TOLVA_FLOW_WIRE_RECORDS(X)                                                                             \
  X(Patch) X(GitCommit) X(PlanStep) X(Plan) X(ReadFilesAction) X(WriteFileAction) X(DiffBlock)                 \
  X(ModifyFileAction) X(RunShellAction) X(CreateImageAction) X(LocalSearchAction) X(PlanGenerated)             \
  X(PlanStepProgressUpdated) X(TaskCompleted) X(TaskFailed) X(AgentMessaged) X(HalvicSearched)                 \
  X(LocalExecutionRequested) X(AgentActivity) X(UserContext) X(FeedbackGiven) X(ShellExecutionResult)          \
  X(LocalExecutionResult) X(LocalExecutionResponse) X(UserActivity) X(ActivityStep) X(Task) X(Branch)          \
  X(GitHubSource) X(RindleSource) X(Source) X(ListTasksResponse) X(GetTaskResponse) X(AgentConfig) X(Metadata) \
  X(CreateTaskRequest) X(CreateTaskResponse) X(InteractRequest) X(InteractResponse) X(ListActivitiesResponse)  \
  X(ListSourcesResponse) X(DeleteTasksRequest) X(DeleteTasksResponse)

namespace tolva::flow {

template <typename T>
struct IsWireRecord : std::false_type {};
#define TOLVA_FLOW_MARK_RECORD(T) \
  template <>                     \
  struct IsWireRecord<T> : std::true_type {};
TOLVA_FLOW_WIRE_RECORDS(TOLVA_FLOW_MARK_RECORD)
#undef TOLVA_FLOW_MARK_RECORD

template <typename T>
concept WireRecord = IsWireRecord<T>::value;

// Decodes the tree `j` into `out`. Strings are moved out of `j`, so a big body is not copied
// again; hand over a tree you no longer need. Fields already set stay set unless `j` names them.
template <WireRecord T>
base::Status FromJSON(nlohmann::json& j, T& out);

// The record as JSON, keys in declaration order.
template <WireRecord T>
nlohmann::ordered_json ToJSON(const T& value);

// A stable label of the record type for log records, e.g. "flow.Task".
template <WireRecord T>
std::string_view TypeName();

// Lets nlohmann (and so the logger) turn any record into JSON.
template <WireRecord T>
void to_json(nlohmann::ordered_json& j, const T& value) {
  j = ToJSON(value);
}

// Parses JSON text. The error carries the parser's message.
base::Result<nlohmann::json> ParseJSON(std::string_view text);

// Compact JSON text. Text that is not valid UTF-8 is written with U+FFFD in its place rather
// than failing, so a patch of a Latin-1 file can still be sent.
std::string DumpJSON(const nlohmann::ordered_json& j);

template <WireRecord T>
base::Status DecodeJSON(std::string_view text, T& out) {
  auto tree = ParseJSON(text);
  if (!tree) return std::unexpected(tree.error());
  return FromJSON(*tree, out);
}

template <WireRecord T>
std::string EncodeJSON(const T& value) {
  return DumpJSON(ToJSON(value));
}

// A wire record as a log attribute, encoded only if the record is written.
template <WireRecord T>
auto JSONAttr(const T& value) {
  return base::log::Lazy([&value] { return base::log::RawJSON{EncodeJSON(value)}; });
}

#define TOLVA_FLOW_DECLARE_CODEC(T)                                 \
  extern template base::Status FromJSON<T>(nlohmann::json&, T&);    \
  extern template nlohmann::ordered_json ToJSON<T>(const T&);       \
  extern template std::string_view TypeName<T>();
TOLVA_FLOW_WIRE_RECORDS(TOLVA_FLOW_DECLARE_CODEC)
#undef TOLVA_FLOW_DECLARE_CODEC

}  // namespace tolva::flow
