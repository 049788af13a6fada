/*
 * Creates bare git repositories from built-in seed data and serves them as plain files, which is
 * enough for git's "dumb" HTTP protocol. EnsureSeeded must run before cloning can work; it builds
 * each missing repository by feeding a generated stream to git fast-import. Requests then go
 * through Find, which accepts only seeded names, and ServedFile, which accepts only known
 * repository file names. Two HTML pages, for choosing repositories and for viewing one, are built
 * from the same kind of seed data.
 */
#include "sim/githost.h"

#include <unistd.h>

#include <fstream>
#include <future>
#include <regex>
#include <sstream>

#include "sim/context.h"
#include "sim/http.h"
#include "sim/process.h"

namespace tolva::sim {

namespace fs = std::filesystem;

namespace {

// Fixed dates keep the seed repositories' commit ids the same on every machine.
constexpr const char* kSeedDate = "1767225600 +0000";

// Writes one commit in fast-import format. `mark` must be unique within the stream, since later
// commits name their parent by it; a `from` of 0 makes a commit without a parent.
void AppendCommit(std::string& out, const std::string& ref, int mark, int from, const std::string& message,
                  const std::vector<SeedFile>& files) {
  out += "commit " + ref + "\n";
  out += "mark :" + std::to_string(mark) + "\n";
  out += std::string("author Acme Developer <dev@acme.invalid> ") + kSeedDate + "\n";
  out += std::string("committer Acme Developer <dev@acme.invalid> ") + kSeedDate + "\n";
  // The data count is in bytes and must match exactly, or git would read the following commands as
  // text. "Fix typo" is announced as 8; the line break after it is not counted.
  out += "data " + std::to_string(message.size()) + "\n" + message + "\n";
  if (from > 0) out += "from :" + std::to_string(from) + "\n";
  for (const auto& f : files) {
    // Shell scripts get the executable mode, so they can be run straight from a clone.
    bool exec = f.path.ends_with(".sh");
    out += std::string("M ") + (exec ? "100755" : "100644") + " inline " + f.path + "\n";
    out += "data " + std::to_string(f.content.size()) + "\n" + f.content + "\n";
  }
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

GitHost::GitHost(fs::path root) : root_(std::move(root)) {}

fs::path GitHost::RepoPath(const SeedRepo& repo) const {
  return root_ / "repos" / repo.owner / (repo.name + ".git");
}

// Returns a pointer into the seed list, or null for an unknown repository; the comparison is
// case-sensitive.
const SeedRepo* GitHost::Find(const std::string& owner, const std::string& name) {
  for (const auto& r : SeedRepos())
    if (r.owner == owner && r.name == name) return &r;
  return nullptr;
}

std::vector<std::string> GitHost::Branches(const SeedRepo& repo) {
  std::vector<std::string> out = {repo.defaultBranch};
  for (const auto& b : repo.branches) out.push_back(b.name);
  return out;
}

base::Status GitHost::EnsureSeeded() const {
  std::vector<std::future<base::Status>> pending;
  for (const auto& repo : SeedRepos()) {
    // HEAD stands for a finished repository, because Create renames the directory into place only
    // after every git step succeeded.
    if (fs::exists(RepoPath(repo) / "HEAD")) continue;
    pending.push_back(std::async(std::launch::async, [this, &repo] { return Create(repo); }));
  }
  base::Status result;
  // All tasks are waited for even after a failure, and the first error in seed order is the one
  // returned.
  for (auto& p : pending)
    if (auto st = p.get(); !st && result) result = st;
  return result;
}

base::Status GitHost::Create(const SeedRepo& repo) const {
  fs::path final = RepoPath(repo);
  std::error_code ec;
  fs::create_directories(final.parent_path(), ec);
  if (ec) return base::Fail("cannot create " + final.parent_path().string() + ": " + ec.message());
  // Built beside its final place and renamed, so a crash never leaves a half-made repository.
  fs::path tmp = final.parent_path() / ("." + repo.name + ".tmp-" + std::to_string(getpid()));
  // Clears what an earlier process with the same id may have left behind, so that git starts in an
  // empty place.
  fs::remove_all(tmp, ec);
  // Removes the partial directory before reporting, and adds the repository's name to the error.
  auto fail = [&](const base::Error& e) {
    fs::remove_all(tmp, ec);
    return std::unexpected(base::Error::Wrap("cannot create the repository " + repo.owner + "/" + repo.name, e));
  };
  if (auto r = RunGit({"init", "--quiet", "--bare", "--initial-branch=" + repo.defaultBranch, tmp.string()}, {}); !r)
    return fail(r.error());
  std::string stream;
  AppendCommit(stream, "refs/heads/" + repo.defaultBranch, 1, 0, "Initial commit", repo.files);
  int mark = 2;
  // Each branch forks from mark 1, the initial commit, not from the branch before it.
  for (const auto& b : repo.branches) AppendCommit(stream, "refs/heads/" + b.name, mark++, 1, b.message, b.files);
  // History extends the default branch in a chain. With two branches using marks 2 and 3, the
  // first history commit is mark 4 with parent 1, and the next is mark 5 with parent 4.
  int tip = 1;
  for (const auto& h : repo.history) {
    AppendCommit(stream, "refs/heads/" + repo.defaultBranch, mark, tip, h.message, h.files);
    tip = mark++;
  }
  if (auto r = RunGit({"fast-import", "--quiet"}, tmp.string(), stream); !r) return fail(r.error());
  // Writes info/refs and objects/info/packs, which a client reading plain files needs to find
  // branches and packs. It has to follow the import, or the lists would lack the new commits.
  if (auto r = RunGit({"update-server-info"}, tmp.string()); !r) return fail(r.error());
  fs::rename(tmp, final, ec);
  if (ec) {
    // Another sim sharing the data directory may have won the race; its copy is as good.
    if (fs::exists(final / "HEAD")) {
      fs::remove_all(tmp, ec);
      return {};
    }
    return fail(base::Error(ec.message()));
  }
  return {};
}

std::optional<fs::path> GitHost::ServedFile(const SeedRepo& repo, const std::string& rel) const {
  // The whole path must match, so "config" or anything containing ".." yields nothing. A loose
  // object's first two digits name its directory, leaving 38 digits of a SHA-1 id or 62 of a
  // SHA-256 id.
  static const std::regex allowed(
      R"(HEAD|info/refs|objects/info/(packs|alternates|http-alternates)|objects/[0-9a-f]{2}/[0-9a-f]{38,62}|objects/pack/pack-[0-9a-f]{40,64}\.(pack|idx))");
  if (!std::regex_match(rel, allowed)) return std::nullopt;
  fs::path p = RepoPath(repo) / rel;
  std::error_code ec;
  // The error_code form makes a missing or unreadable path an ordinary "not found" instead of an
  // exception.
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

void RegisterGitHostRoutes(Router& router, SimContext& sim) {
  router.Get(R"(/apps/halvic-labs-tolva/installations/select_target)", [&sim](const HttpRequest&) {
    std::string rows;
    for (const auto& s : SeedSources()) {
      // Only sources marked as github are listed, and those with active status start out checked.
      if (!s.github) continue;
      rows += "<li><label><input type=\"checkbox\"" +
              std::string(s.status == "SOURCE_STATUS_ACTIVE" ? " checked" : "") + "> " +
              HtmlEscape(s.owner + "/" + s.name) + "</label></li>\n";
    }
    return HttpResponse::Html(
        200, "<!doctype html><html><head><title>Install Halvic Labs Tolva</title></head><body>\n"
             "<h1>Install Halvic Labs Tolva</h1>\n<p>Select the repositories Tolva may work on.</p>\n<ul>\n" +
                 rows + "</ul>\n<button>Save</button>\n</body></html>\n");
  });

  auto serve = [&sim](const HttpRequest& req) {
    // The route's groups are the owner, the name without ".git" and the path inside the
    // repository.
    const SeedRepo* repo = sim.githost->Find(req.matches.at(1), req.matches.at(2));
    if (!repo) return HttpResponse::Text(404, "Repository not found.\n");
    auto file = sim.githost->ServedFile(*repo, req.matches.at(3));
    if (!file) return HttpResponse::Text(404, "Not found.\n");
    HttpResponse res = HttpResponse::Text(200, ReadFile(*file));
    bool text = req.matches.at(3) == "HEAD" || req.matches.at(3).starts_with("info/") ||
                req.matches.at(3).starts_with("objects/info/");
    res.contentType = text ? "text/plain; charset=utf-8" : "application/octet-stream";
    res.headers.emplace("Cache-Control", "no-cache");
    return res;
  };
  // The name is matched lazily so that a ".git" ending falls to the optional group:
  // "/acme/app.git/HEAD" gives "app". A greedy match would keep the suffix in the name, and Find
  // would then miss the repository.
  router.Get(R"(/([A-Za-z0-9_.-]+)/([A-Za-z0-9_-][A-Za-z0-9_.-]*?)(?:\.git)?/(HEAD|info/refs|objects/.+))", serve);

  // Ends after the name, so it does not compete with the file route above.
  router.Get(R"(/([A-Za-z0-9_.-]+)/([A-Za-z0-9_-][A-Za-z0-9_.-]*?)(?:\.git)?/?)", [&sim](const HttpRequest& req) {
    const SeedRepo* repo = sim.githost->Find(req.matches.at(1), req.matches.at(2));
    if (!repo) return HttpResponse::Html(404, "<!doctype html><html><body><h1>404</h1><p>Not found.</p></body></html>\n");
    std::string full = repo->owner + "/" + repo->name;
    std::string branches;
    for (const auto& b : GitHost::Branches(*repo)) branches += "<li>" + HtmlEscape(b) + "</li>\n";
    return HttpResponse::Html(
        200, "<!doctype html><html><head><title>" + HtmlEscape(full) + "</title></head><body>\n<h1>" +
                 HtmlEscape(full) + "</h1>\n<p>Clone with <code>git clone " + HtmlEscape(sim.BaseUrl() + "/" + full) +
                 ".git</code></p>\n<h2>Branches</h2>\n<ul>\n" + branches + "</ul>\n</body></html>\n");
  });
}

}  // namespace tolva::sim
