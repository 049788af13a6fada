// The code host: bare git repositories made from the seeds, served with git's "dumb" HTTP protocol.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "sim/seeds.h"

namespace tolva::sim {

class Router;
struct SimContext;

class GitHost {
 public:
  // Repositories live under `root`/repos/<owner>/<name>.git.
  explicit GitHost(std::filesystem::path root);

  // Creates every seed repository that does not exist yet.
  base::Status EnsureSeeded() const;

  static const SeedRepo* Find(const std::string& owner, const std::string& name);
  std::filesystem::path RepoPath(const SeedRepo& repo) const;
  // All branch names of a repository, default branch first.
  static std::vector<std::string> Branches(const SeedRepo& repo);

  // The file behind a dumb-protocol request (HEAD, info/refs, objects/...), or none when the
  // path is not one git asks for or does not exist. Only whitelisted shapes are accepted, so
  // a request can never name a file outside the repository.
  std::optional<std::filesystem::path> ServedFile(const SeedRepo& repo, const std::string& rel) const;

 private:
  base::Status Create(const SeedRepo& repo) const;
  std::filesystem::path root_;
};

void RegisterGitHostRoutes(Router& router, SimContext& sim);

}  // namespace tolva::sim
