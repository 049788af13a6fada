// Field lists of tasks, sources and the request and response records.
#include "flow/wire_codec.h"

namespace tolva::flow {
namespace wire {

// In this file E marks fields of records the client sends: an unset one disappears from the
// request. DeleteTasksRequest does without it, so an empty id list is sent as {"taskIds":[]}.
constexpr Omit E = Omit::WhenEmpty;

// A key's spelling matters for writing, while reading ignores letter case; note "githubSource"
// with a small h for GitHubSource. The response records carry no E, so writing one, for a log
// record say, shows each listed field, with an absent optional as null. TaskCreatorPellID travels
// in two ways: Metadata sends 42 as the string "42" and refuses a bare 42 on reading, while
// InteractRequest uses F, which keeps the JSON form of the member's own type. Swapping one
// descriptor for the other can change the format.
TOLVA_FLOW_FIELDS(Task, F<&Task::ID>("id"), F<&Task::Title>("title"), F<&Task::Description>("description"),
                  F<&Task::ActivitySteps>("activitySteps"), F<&Task::SourceID>("sourceId"),
                  F<&Task::TaskStatus>("taskStatus"), F<&Task::CreatedAt>("createdAt"),
                  F<&Task::UpdatedAt>("updatedAt"), F<&Task::CompletedAt>("completedAt"),
                  F<&Task::TaskOrigin>("taskOrigin"))

TOLVA_FLOW_FIELDS(Branch, F<&Branch::Name>("name"))
TOLVA_FLOW_FIELDS(GitHubSource, F<&GitHubSource::IsPrivate>("isPrivate"), F<&GitHubSource::RepoName>("repoName"),
                  F<&GitHubSource::RepoOwner>("repoOwner"), F<&GitHubSource::AccessStatus>("accessStatus"),
                  F<&GitHubSource::RepoLifecycleState>("repoLifecycleState"),
                  F<&GitHubSource::EnvironmentSetupScript>("environmentSetupScript"),
                  F<&GitHubSource::ExportedSnapshotID>("exportedSnapshotId"),
                  F<&GitHubSource::TestCommand>("testCommand"))
TOLVA_FLOW_FIELDS(RindleSource, F<&RindleSource::GitHubSource>("githubSource"),
                  F<&RindleSource::Branches>("branches"), F<&RindleSource::DefaultBranch>("defaultBranch"))
TOLVA_FLOW_FIELDS(Source, F<&Source::SourceID>("sourceId"), F<&Source::RindleSource>("rindleSource"),
                  F<&Source::CreatedAt>("createdAt"), F<&Source::UpdatedAt>("updatedAt"),
                  F<&Source::SourceStatus>("sourceStatus"))

TOLVA_FLOW_FIELDS(ListTasksResponse, F<&ListTasksResponse::Tasks>("tasks"),
                  F<&ListTasksResponse::NextPageToken>("nextPageToken"))
TOLVA_FLOW_FIELDS(GetTaskResponse, F<&GetTaskResponse::Task>("task"))
TOLVA_FLOW_FIELDS(AgentConfig, F<&AgentConfig::AgentName, E>("agentName"),
                  F<&AgentConfig::PlanApprovalWaitTime, E>("planApprovalWaitTime"),
                  F<&AgentConfig::TimeToWaitForUserBeforeSleeping, E>("timeToWaitForUserBeforeSleeping"))
TOLVA_FLOW_FIELDS(Metadata, F<&Metadata::TaskOrigin, E>("taskOrigin"),
                  QuotedInt64OmitZero<&Metadata::TaskCreatorPellID>("taskCreatorPellId"))
TOLVA_FLOW_FIELDS(CreateTaskRequest, F<&CreateTaskRequest::Description, E>("description"),
                  F<&CreateTaskRequest::Title, E>("title"), F<&CreateTaskRequest::SourceID, E>("sourceId"),
                  F<&CreateTaskRequest::LocalCommits, E>("localCommits"),
                  F<&CreateTaskRequest::AgentConfig, E>("agentConfig"),
                  F<&CreateTaskRequest::Metadata, E>("metadata"))
TOLVA_FLOW_FIELDS(CreateTaskResponse, F<&CreateTaskResponse::TaskID>("taskId"))
TOLVA_FLOW_FIELDS(InteractRequest, F<&InteractRequest::TaskID, E>("taskId"),
                  F<&InteractRequest::UserActivity, E>("userActivity"),
                  F<&InteractRequest::TaskCreatorPellID, E>("taskCreatorPellId"))
TOLVA_FLOW_FIELDS(InteractResponse, F<&InteractResponse::ActivitySteps>("activitySteps"))
TOLVA_FLOW_FIELDS(ListActivitiesResponse, F<&ListActivitiesResponse::ActivitySteps>("activitySteps"),
                  F<&ListActivitiesResponse::NextPageToken>("nextPageToken"))
TOLVA_FLOW_FIELDS(ListSourcesResponse, F<&ListSourcesResponse::Sources>("sources"),
                  F<&ListSourcesResponse::NextPageToken>("nextPageToken"))
TOLVA_FLOW_FIELDS(DeleteTasksRequest, F<&DeleteTasksRequest::TaskIDs>("taskIds"))

template <>
struct WireFields<DeleteTasksResponse> {
  static constexpr std::string_view name = "flow.DeleteTasksResponse";
  // Spelled out because TOLVA_FLOW_FIELDS with no entries gives std::array nothing to deduce its
  // type from. With zero fields the decoder's inner loop does nothing: {"a":1} is accepted and
  // ignored, [] is still an error, and writing gives {}.
  static constexpr std::array<Field<DeleteTasksResponse>, 0> fields{};
};

}  // namespace wire

// Records nested across files meet at link time: Task holds activity steps whose codec is
// instantiated in wire_activity.cpp. The extern declarations in wire.h keep this file from
// instantiating it here, where WireFields<ActivityStep> has no definition. Each record gets its
// line in one of the two files; a second line elsewhere would break the rule of one definition.
TOLVA_FLOW_INSTANTIATE_CODEC(Task)
TOLVA_FLOW_INSTANTIATE_CODEC(Branch)
TOLVA_FLOW_INSTANTIATE_CODEC(GitHubSource)
TOLVA_FLOW_INSTANTIATE_CODEC(RindleSource)
TOLVA_FLOW_INSTANTIATE_CODEC(Source)
TOLVA_FLOW_INSTANTIATE_CODEC(ListTasksResponse)
TOLVA_FLOW_INSTANTIATE_CODEC(GetTaskResponse)
TOLVA_FLOW_INSTANTIATE_CODEC(AgentConfig)
TOLVA_FLOW_INSTANTIATE_CODEC(Metadata)
TOLVA_FLOW_INSTANTIATE_CODEC(CreateTaskRequest)
TOLVA_FLOW_INSTANTIATE_CODEC(CreateTaskResponse)
TOLVA_FLOW_INSTANTIATE_CODEC(InteractRequest)
TOLVA_FLOW_INSTANTIATE_CODEC(InteractResponse)
TOLVA_FLOW_INSTANTIATE_CODEC(ListActivitiesResponse)
TOLVA_FLOW_INSTANTIATE_CODEC(ListSourcesResponse)
TOLVA_FLOW_INSTANTIATE_CODEC(DeleteTasksRequest)
TOLVA_FLOW_INSTANTIATE_CODEC(DeleteTasksResponse)

}  // namespace tolva::flow
