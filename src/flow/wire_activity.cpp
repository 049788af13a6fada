// Field lists of the activity records: changes, plans, agent and user activity.
#include "flow/wire_codec.h"

namespace tolva::flow {
namespace wire {

// Short name for the second argument of F. A field marked E is left out of the written object when
// IsEmpty holds for its value: an empty string or list, a zero number or an absent optional. It
// has no effect on reading, where a missing key leaves the field as it was. A GitCommit with
// nothing but CommitID "c1" set becomes {"commitId":"c1"}. The constant has internal linkage, so
// wire_records.cpp can define the same name in this namespace.
constexpr Omit E = Omit::WhenEmpty;

// The order of the F entries is the order of the keys in the written object. The string is what
// travels, not the member name: PlanGenerated::Plan goes out as "interactivePlan" and
// PlanStep::StepID as "id", so renaming a member is harmless while changing a string changes the
// format. A field without E is written even when empty, an absent optional as null. Within one
// list no two keys may differ merely in letter case, because reading stops at the first entry that
// matches and the second would stay unread.
TOLVA_FLOW_FIELDS(Patch, F<&Patch::Unidiff>("unidiff"))
TOLVA_FLOW_FIELDS(GitCommit, F<&GitCommit::Patch, E>("patch"), F<&GitCommit::BaseCommitID, E>("baseCommitId"),
                  F<&GitCommit::CommitID, E>("commitId"))
TOLVA_FLOW_FIELDS(PlanStep, F<&PlanStep::StepID>("id"), F<&PlanStep::DependentStepID>("dependentStepId"),
                  F<&PlanStep::Description>("description"), F<&PlanStep::Complexity>("complexity"),
                  F<&PlanStep::Status>("status"))
TOLVA_FLOW_FIELDS(Plan, F<&Plan::Steps>("steps"))

TOLVA_FLOW_FIELDS(ReadFilesAction, F<&ReadFilesAction::Paths>("paths"))
TOLVA_FLOW_FIELDS(WriteFileAction, F<&WriteFileAction::Path>("path"), F<&WriteFileAction::Content>("content"))
TOLVA_FLOW_FIELDS(DiffBlock, F<&DiffBlock::OldString>("oldString"), F<&DiffBlock::NewString>("newString"))
TOLVA_FLOW_FIELDS(ModifyFileAction, F<&ModifyFileAction::Path>("path"),
                  F<&ModifyFileAction::DiffBlocks>("diffBlocks"))
TOLVA_FLOW_FIELDS(RunShellAction, F<&RunShellAction::Command>("command"),
                  F<&RunShellAction::MaxOutputChars>("maxOutputChars"))
TOLVA_FLOW_FIELDS(CreateImageAction, F<&CreateImageAction::Description>("description"),
                  F<&CreateImageAction::Path>("path"), F<&CreateImageAction::Image>("image"))
TOLVA_FLOW_FIELDS(LocalSearchAction, F<&LocalSearchAction::Dir>("dir"), F<&LocalSearchAction::Term>("term"),
                  F<&LocalSearchAction::MaxOutputChars>("maxOutputChars"))

TOLVA_FLOW_FIELDS(PlanGenerated, F<&PlanGenerated::Plan>("interactivePlan"))
TOLVA_FLOW_FIELDS(PlanStepProgressUpdated, F<&PlanStepProgressUpdated::CumulativePatch>("cumulativePatch"))
TOLVA_FLOW_FIELDS(TaskCompleted, F<&TaskCompleted::Commit>("commit"))
TOLVA_FLOW_FIELDS(TaskFailed, F<&TaskFailed::UserVisibleFailureMessage>("userVisibleFailureMessage"))
TOLVA_FLOW_FIELDS(AgentMessaged, F<&AgentMessaged::Text>("text"))
TOLVA_FLOW_FIELDS(HalvicSearched, F<&HalvicSearched::Query>("query"), F<&HalvicSearched::Summary>("summary"))
TOLVA_FLOW_FIELDS(LocalExecutionRequested, F<&LocalExecutionRequested::ReadFiles>("readFiles"),
                  F<&LocalExecutionRequested::WriteFile>("writeFile"),
                  F<&LocalExecutionRequested::ModifyFile>("modifyFile"),
                  F<&LocalExecutionRequested::RunShell>("runShell"),
                  F<&LocalExecutionRequested::CreateImage>("createImage"),
                  F<&LocalExecutionRequested::LocalSearch>("localSearch"))
TOLVA_FLOW_FIELDS(AgentActivity, F<&AgentActivity::PlanGenerated>("planGenerated"),
                  F<&AgentActivity::PlanStepProgressUpdated>("planStepProgressUpdated"),
                  F<&AgentActivity::TaskCompleted>("taskCompleted"), F<&AgentActivity::TaskFailed>("taskFailed"),
                  F<&AgentActivity::AgentMessaged>("agentMessaged"),
                  F<&AgentActivity::HalvicSearched>("halvicSearched"),
                  F<&AgentActivity::LocalExecutionRequested>("localExecutionRequested"))

// What the user sends; the client fills only the context and the feedback.
TOLVA_FLOW_FIELDS(UserContext, F<&UserContext::OSInfo>("osInfo"))
TOLVA_FLOW_FIELDS(FeedbackGiven, F<&FeedbackGiven::Feedback>("feedback"))
TOLVA_FLOW_FIELDS(ShellExecutionResult, F<&ShellExecutionResult::Stdout, E>("stdout"),
                  F<&ShellExecutionResult::Stderr, E>("stderr"), F<&ShellExecutionResult::ExitCode, E>("exitCode"))
TOLVA_FLOW_FIELDS(LocalExecutionResult, F<&LocalExecutionResult::FreeFormText, E>("freeFormText"),
                  F<&LocalExecutionResult::ShellExecutionResult, E>("shellExecutionResult"))
TOLVA_FLOW_FIELDS(LocalExecutionResponse,
                  F<&LocalExecutionResponse::LocalExecutionResults, E>("localExecutionResults"))
TOLVA_FLOW_FIELDS(UserActivity, F<&UserActivity::ActivityStepID, E>("activityStepId"),
                  F<&UserActivity::UserContext, E>("userContext"), F<&UserActivity::FeedbackGiven, E>("feedbackGiven"),
                  F<&UserActivity::LocalExecutionResponse, E>("localExecutionResponse"))

TOLVA_FLOW_FIELDS(ActivityStep, F<&ActivityStep::ID>("id"), F<&ActivityStep::CreatedAt>("createdAt"),
                  F<&ActivityStep::AgentActivity>("agentActivity"), F<&ActivityStep::UserActivity>("userActivity"))

}  // namespace wire

// wire.h declares these templates extern, so other files emit no code for them and the linker
// needs one definition of each, which these lines provide. They must follow the field lists, since
// instantiating FromJSON or ToJSON uses WireFields<T> and a specialisation that came later would
// be an error. They also sit outside namespace wire, because the templates belong to tolva::flow.
// A new record needs an entry in TOLVA_FLOW_WIRE_RECORDS, a field list and one such line; without
// the line, its first use fails at link time.
TOLVA_FLOW_INSTANTIATE_CODEC(Patch)
TOLVA_FLOW_INSTANTIATE_CODEC(GitCommit)
TOLVA_FLOW_INSTANTIATE_CODEC(PlanStep)
TOLVA_FLOW_INSTANTIATE_CODEC(Plan)
TOLVA_FLOW_INSTANTIATE_CODEC(ReadFilesAction)
TOLVA_FLOW_INSTANTIATE_CODEC(WriteFileAction)
TOLVA_FLOW_INSTANTIATE_CODEC(DiffBlock)
TOLVA_FLOW_INSTANTIATE_CODEC(ModifyFileAction)
TOLVA_FLOW_INSTANTIATE_CODEC(RunShellAction)
TOLVA_FLOW_INSTANTIATE_CODEC(CreateImageAction)
TOLVA_FLOW_INSTANTIATE_CODEC(LocalSearchAction)
TOLVA_FLOW_INSTANTIATE_CODEC(PlanGenerated)
TOLVA_FLOW_INSTANTIATE_CODEC(PlanStepProgressUpdated)
TOLVA_FLOW_INSTANTIATE_CODEC(TaskCompleted)
TOLVA_FLOW_INSTANTIATE_CODEC(TaskFailed)
TOLVA_FLOW_INSTANTIATE_CODEC(AgentMessaged)
TOLVA_FLOW_INSTANTIATE_CODEC(HalvicSearched)
TOLVA_FLOW_INSTANTIATE_CODEC(LocalExecutionRequested)
TOLVA_FLOW_INSTANTIATE_CODEC(AgentActivity)
TOLVA_FLOW_INSTANTIATE_CODEC(UserContext)
TOLVA_FLOW_INSTANTIATE_CODEC(FeedbackGiven)
TOLVA_FLOW_INSTANTIATE_CODEC(ShellExecutionResult)
TOLVA_FLOW_INSTANTIATE_CODEC(LocalExecutionResult)
TOLVA_FLOW_INSTANTIATE_CODEC(LocalExecutionResponse)
TOLVA_FLOW_INSTANTIATE_CODEC(UserActivity)
TOLVA_FLOW_INSTANTIATE_CODEC(ActivityStep)

}  // namespace tolva::flow
