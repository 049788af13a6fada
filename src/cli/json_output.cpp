// The only file of the command line that builds JSON.
#include "cli/json_output.h"

#include <nlohmann/json.hpp>

#include "flow/time.h"
#include "flow/url.h"

namespace tolva::cli {

namespace {

using Json = nlohmann::ordered_json;

// Both branches are wrapped in Json because the conditional operator needs one common type.
Json TimeOrNull(const std::optional<flow::Time>& t) { return t ? Json(flow::FormatRFC3339(*t)) : Json(nullptr); }

// Indented, one array; text from the service that is not valid UTF-8 shows U+FFFD rather than
// failing the whole listing.
std::string Dump(const Json& array) {
  return array.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace) + "\n";
}

}  // namespace

// Adds its own slash, so `web_url` is expected to come without one at the end.
std::string SessionURL(const std::string& web_url, const std::string& id) {
  return web_url + "/session/" + flow::PathSegment(id);
}

// ordered_json keeps keys in the order they are inserted, so moving a line in the initializer
// changes the output. No tasks give an empty array, not an empty text.
std::string SessionsJSON(const std::vector<flow::Task>& tasks, const std::string& web_url) {
  Json out = Json::array();
  for (const flow::Task& t : tasks) {
    std::string repo = t.RepoFullName();
    out.push_back(Json{
        {"id", t.ID},
        {"title", t.Title},
        {"description", t.Description},
        {"repository", repo.empty() ? Json(nullptr) : Json(repo)},
        {"status", t.TaskStatus.String()},
        {"rawStatus", t.TaskStatus.Value},
        {"createdAt", TimeOrNull(t.CreatedAt)},
        {"updatedAt", TimeOrNull(t.UpdatedAt)},
        {"completedAt", TimeOrNull(t.CompletedAt)},
        {"url", SessionURL(web_url, t.ID)},
    });
  }
  return Dump(out);
}

std::string StatusChangeJSON(const flow::Task& task, const std::string& web_url,
                             std::chrono::system_clock::time_point at) {
  Json line{
      {"id", task.ID},
      {"title", task.Title},
      {"status", task.TaskStatus.String()},
      {"rawStatus", task.TaskStatus.Value},
      {"url", SessionURL(web_url, task.ID)},
      {"at", flow::FormatRFC3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(at))},
  };
  // An indent of -1 puts the whole object on one line, and newlines inside a title are escaped, so
  // a reader can split the stream at line ends.
  return line.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace) + "\n";
}

std::string RepositoriesJSON(const std::vector<flow::Source>& sources) {
  Json out = Json::array();
  for (const flow::Source& s : sources) {
    const auto& gh = s.RindleSource.GitHubSource;
    // This test must come before the fields below, which dereference `gh`. A skipped source leaves
    // no null entry, so the array can be shorter than `sources`.
    if (s.SourceStatus != flow::kSourceStatusActive || !gh) continue;
    Json branches = Json::array();
    for (const flow::Branch& b : s.RindleSource.Branches) branches.push_back(b.Name);
    // An empty name means no default branch is known and becomes null, while a source without
    // branches still gets an empty array.
    const std::string& default_branch = s.RindleSource.DefaultBranch.Name;
    out.push_back(Json{
        {"fullName", gh->RepoOwner + "/" + gh->RepoName},
        {"owner", gh->RepoOwner},
        {"name", gh->RepoName},
        {"private", gh->IsPrivate},
        {"defaultBranch", default_branch.empty() ? Json(nullptr) : Json(default_branch)},
        {"branches", std::move(branches)},
    });
  }
  return Dump(out);
}

std::string CreatedSessionsJSON(const std::vector<CreatedSession>& sessions, const std::string& web_url) {
  Json out = Json::array();
  // Holds only the sessions passed in, in their given order; createParallelTasks passes the
  // successes and prints failures separately as text.
  for (const CreatedSession& s : sessions) out.push_back(Json{{"id", s.ID}, {"url", SessionURL(web_url, s.ID)}});
  return Dump(out);
}

}  // namespace tolva::cli
