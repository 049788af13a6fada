// Sources: the GitHub repositories the user has connected to the service.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "flow/time.h"

namespace tolva::flow {

using SourceStatus = std::string;
inline constexpr const char* kSourceStatusActive = "SOURCE_STATUS_ACTIVE";

struct Branch {
  std::string Name;
};

struct GitHubSource {
  bool IsPrivate = false;
  std::string RepoName;
  std::string RepoOwner;
  std::string AccessStatus;
  std::string RepoLifecycleState;
  std::string EnvironmentSetupScript;
  std::string ExportedSnapshotID;
  std::string TestCommand;
};

struct RindleSource {
  std::optional<flow::GitHubSource> GitHubSource;
  std::vector<Branch> Branches;
  Branch DefaultBranch;
};

struct Source {
  std::string SourceID;  // "github/" + owner/name
  flow::RindleSource RindleSource;
  std::optional<Time> CreatedAt;  // absent stands for the zero time
  std::optional<Time> UpdatedAt;
  flow::SourceStatus SourceStatus;
};

}  // namespace tolva::flow
