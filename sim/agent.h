// The simulated agents: the asynchronous one writes a session's whole timeline when the
// session is created; the conversation one answers each message at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "sim/conversation.h"
#include "sim/model.h"

namespace tolva::sim {

class GitHost;

// A real change made with git: the diff after the first step and the final commit.
struct AgentChange {
  std::string baseCommit;  // empty for a session without a repository
  std::string firstDiff;
  std::string finalDiff;
  std::string commitId;
};

// What a seeded session's agent does besides writing its notes: where it starts and which
// files it changes, so the sessions show renames, deletions, binary files and conflicts.
struct AgentEdit {
  std::string path;
  std::optional<std::string> content;  // the new content; nullopt with an empty renameTo deletes
  std::string renameTo;                // non-empty: the file moves there (content then unused)
};
struct AgentScript {
  std::string startFrom;  // a revision the agent starts from instead of the branch's tip
  std::vector<AgentEdit> edits;
};

// The kind of the error when the user's local changes do not apply.
inline constexpr const char* kLocalChangesKind = "local-changes";

// Makes the change for `task` in a scratch clone of its repository (or an empty repository
// when it has none), on top of the user's `localPatches` (unified diffs, applied in order).
// `bareRepo` empty means no repository.
base::Result<AgentChange> MakeAgentChange(const Task& task, const std::filesystem::path& bareRepo,
                                          const std::filesystem::path& scratchDir,
                                          const std::vector<std::string>& localPatches = {},
                                          const AgentScript& script = {});

// Time between the asynchronous agent's steps for one session. A description holding
// "#takes=DURATION" (such as 3s, 500ms or 2m), or the request's own "simulateDurationMs",
// spreads the whole timeline over that time; otherwise `defaultStepMs`.
int SessionStepMs(const std::string& description, const nlohmann::json& request, int defaultStepMs);

// Appends the asynchronous agent's timeline to `task`, one step every `stepMs` from its
// creation. A `failing` session ends in a failure instead of a commit.
void PlanAsyncTimeline(Task& task, const AgentChange& change, int stepMs, bool failing);

// Appends the conversation agent's reply to `message`, visible from `at`.
void AppendConversationReply(Task& task, const std::string& message, TimePoint at, ConversationScript& script);

// A new step id.
std::string NewStepId();

}  // namespace tolva::sim
