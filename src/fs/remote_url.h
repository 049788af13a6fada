// Recognising a repository on the code host from a git remote URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolva::fs {

struct RepoIdentity {
  std::string Owner;
  std::string Name;
  bool operator==(const RepoIdentity&) const = default;
};

// Owner and name of the repository that `url` points to on the code host whose web address is
// `code_host_base` (for example "https://github.com/"). Understood forms, each with an optional
// ".git" and trailing slash:
//   https://host/owner/name   http://host/owner/name   (also with user info: https://user@host/...)
//   ssh://[user@]host[:port]/owner/name
//   [user@]host:owner/name    (the scp-like form, e.g. git@github.com:owner/name.git)
// A path prefix of the base (https://host/prefix/) must be present in the HTTP forms. The host
// is compared without regard to case. nullopt for other hosts and for paths that are not
// exactly owner/name.
std::optional<RepoIdentity> ParseRemoteURL(std::string_view url, std::string_view code_host_base);

}  // namespace tolva::fs
