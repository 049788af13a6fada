// The `--json` forms of the listing and creation commands: one JSON array per run, keys in a
// fixed order, for scripts and jq; waiting prints one object per line instead. Absent values are null, never "" or "unknown".
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "flow/source.h"
#include "flow/task.h"

namespace tolva::cli {

// A created session as `new --json` reports it.
struct CreatedSession {
  std::string ID;
};

// id, title, description, repository, status, rawStatus, createdAt, updatedAt, completedAt, url
std::string SessionsJSON(const std::vector<flow::Task>& tasks, const std::string& web_url);
// fullName, owner, name, private, defaultBranch, branches; only the sources a user can start
// sessions on (active, with a GitHub part), in the service's order, like the plain listing.
std::string RepositoriesJSON(const std::vector<flow::Source>& sources);
// id, url
std::string CreatedSessionsJSON(const std::vector<CreatedSession>& sessions, const std::string& web_url);

// One line for a session whose status changed: id, title, status, rawStatus, url, at (when
// the change was seen).
std::string StatusChangeJSON(const flow::Task& task, const std::string& web_url,
                             std::chrono::system_clock::time_point at);

// A session's page: the web base URL, "/session/" and the id as one path segment.
std::string SessionURL(const std::string& web_url, const std::string& id);

}  // namespace tolva::cli
