// The release server: update metadata in YAML and gzip+tar archives with SHA-256 checksums.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/error.h"
#include "sim/options.h"

namespace tolva::sim {

class Router;
struct SimContext;

class ReleaseServer {
 public:
  explicit ReleaseServer(ReleaseOptions options);

  // The metadata document; archive URLs start with `baseUrl`.
  std::string Metadata(const std::string& baseUrl);
  // The archive for a version and platform, when this is the published one.
  std::optional<std::string> Archive(const std::string& version, const std::string& platform);
  // Replaces the published release (admin API); fields missing from `j` keep their values.
  base::Status Configure(const nlohmann::json& j);
  nlohmann::json Describe();

 private:
  base::Result<std::string> BuildArchiveLocked();
  std::mutex mu_;
  ReleaseOptions options_;
  std::optional<std::string> archive_;  // built on first use
  std::string binaryOverride_;          // content given through the admin API
};

// A gzip-compressed tar archive holding one executable file `name` with `content`.
base::Result<std::string> MakeTarGz(const std::string& name, const std::string& content);

void RegisterReleaseRoutes(Router& router, SimContext& sim);

}  // namespace tolva::sim
