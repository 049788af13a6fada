// The repositories and connected sources a fresh sim starts with.
#pragma once

#include <string>
#include <vector>

namespace tolva::sim {

struct SeedFile {
  std::string path;
  std::string content;
};

// A branch made of one commit on top of the default branch.
struct SeedBranch {
  std::string name;
  std::string message;
  std::vector<SeedFile> files;
};

struct SeedRepo {
  std::string owner;
  std::string name;
  std::string defaultBranch;
  bool isPrivate = false;
  std::vector<SeedFile> files;  // the default branch's first commit
  std::vector<SeedBranch> branches;
  // Later commits on the default branch, oldest first; the other branches start before them.
  std::vector<SeedBranch> history = {};
};

// A source as the account sees it; `repo` names a seed repository for GitHub sources.
struct SeedSource {
  std::string sourceId;
  std::string status;  // SOURCE_STATUS_...
  bool github = true;
  std::string owner;
  std::string name;
};

const std::vector<SeedRepo>& SeedRepos();
const std::vector<SeedSource>& SeedSources();

}  // namespace tolva::sim
