/*
 * Drives the git utility against real repositories built in temporary directories and, in the last
 * two tests, against a scripted runner that records the commands it receives. For the real ones, a
 * GitSandbox first isolates HOME and the git configuration, the Git helper then arranges commits,
 * remotes and branches, and the utility's answers are compared with ids and texts the test already
 * knows. A small loopback server plays a remote that refuses or never answers. The sandbox must
 * exist before any git command runs, and a test that changes the working directory must change it
 * back, because the whole process shares it.
 */
#include "fs/git_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "fs/git_testing.h"
#include "testing/fake_runner.h"

namespace fs = tolva::fs;
using namespace tolva::testing;
namespace stdfs = std::filesystem;

namespace {

// A path the utility does not accept is recorded as a failure, and the test goes on with a util
// for the working directory. value_or evaluates its argument on every call, so NewGitUtil() has to
// succeed as well, which needs a working directory that exists.
fs::GitUtil Util(const std::string& dir) {
  auto util = fs::NewGitUtilWithPath(dir);
  EXPECT_TRUE(util.has_value()) << dir;
  return util.value_or(*fs::NewGitUtil());
}

// Replaces the repository's remotes with `remotes` (name, URL), added in that order.
void SetRemotes(const std::string& repo, const std::vector<std::pair<std::string, std::string>>& remotes) {
  // The names are read in full before the first removal changes the list. Git trims the final line
  // end, so the last name ends where the string does. For "origin\nupstream" (15 characters) i
  // takes the values 0 and 7, then 16, which ends the loop; with no remotes the string is empty
  // and the loop never starts.
  std::string names = Git(repo, {"remote"});
  size_t i = 0;
  while (i < names.size()) {
    size_t nl = names.find('\n', i);
    if (nl == std::string::npos) nl = names.size();
    Git(repo, {"remote", "remove", names.substr(i, nl - i)});
    i = nl + 1;
  }
  for (const auto& [name, url] : remotes) Git(repo, {"remote", "add", name, url});
}

// A loopback HTTP server that answers every request with `reply`, or with nothing at all when
// `reply` is empty (it accepts and never speaks).
class RawServer {
 public:
  // Port 0 in the zeroed address makes bind pick a free port, and getsockname writes the choice
  // back into addr for URL to use. The thread starts last, when the socket is already listening,
  // so a client can connect as soon as the constructor returns.
  explicit RawServer(std::string reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: join comes before any close, so serve never polls a closed descriptor and
  // held_ is read only once no other thread can add to it. An idle server notices stop_ within
  // about 50 ms; one in the middle of reading a request can take longer.
  ~RawServer() {
    stop_ = true;
    thread_.join();
    for (int c : held_) ::close(c);
    ::close(fd_);
  }
  std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The timeout brings the loop back to look at stop_ when no client connects. An interrupted
      // poll returns a negative value and is simply tried again.
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      // Keeping the connection open without a word leaves the client waiting. Closing it would
      // give the client an immediate error, and its deadline would never be put to use.
      if (reply_.empty()) {
        held_.push_back(c);
        continue;
      }
      std::string request;
      char buf[4096];
      // Reads up to the blank line that ends the request headers. Searching the whole text each
      // time also finds an end mark split over two reads. A client that is quiet for two seconds,
      // hangs up or fails ends the loop early, and the reply is still sent.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      (void)!::write(c, reply_.data(), reply_.size());
      ::close(c);
    }
  }

  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  // Written by the thread that destroys the server and read by the serving thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::vector<int> held_;
  std::thread thread_;
};

}  // namespace

TEST(GitUtil, IdentityComesFromTheRemoteUrl) {
  GitSandbox box;
  std::string tools = box.NewRepo("my repos/tools");
  std::string tools2 = box.NewRepo("my repos/tools2");
  using Remotes = std::vector<std::pair<std::string, std::string>>;
  // Two repositories serve all the cases, since each case replaces the remotes. The folder tools2
  // differs from the URL's "tools", which shows whether a name came from the remote or from the
  // folder. A gitlab.com remote does not count as a code host here: alone it gives
  // "unknown/tools2", and next to a github.com one it is passed over.
  struct Case {
    const char* name;
    std::string dir;
    Remotes remotes;
    const char* full;
  } cases[] = {
      {"https", tools, {{"origin", "https://github.com/acme/tools"}}, "acme/tools"},
      {"https with .git", tools, {{"origin", "https://github.com/acme/tools.git"}}, "acme/tools"},
      {"http", tools, {{"origin", "http://github.com/acme/tools"}}, "acme/tools"},
      {"scp-like ssh", tools, {{"origin", "git@github.com:acme/tools.git"}}, "acme/tools"},
      {"ssh url", tools, {{"origin", "ssh://git@github.com/acme/tools.git"}}, "acme/tools"},
      {"folder named differently", tools2, {{"origin", "https://github.com/acme/tools.git"}}, "acme/tools"},
      {"origin preferred", tools2,
       {{"alpha", "https://github.com/someone/fork"}, {"origin", "git@github.com:acme/tools.git"}}, "acme/tools"},
      {"first code-host remote without origin", tools2,
       {{"zeta", "https://github.com/acme/tools"}, {"alpha", "https://gitlab.com/other/thing"}}, "acme/tools"},
      {"no code-host remote: the folder name", tools2, {{"origin", "https://gitlab.com/acme/tools"}}, "unknown/tools2"},
      {"no remote at all", tools2, {}, "unknown/tools2"},
  };
  for (const auto& c : cases) {
    SetRemotes(c.dir, c.remotes);
    auto util = Util(c.dir);
    EXPECT_TRUE(util.IsGitRepo()) << c.name;
    EXPECT_EQ(util.GetRepoFullName(), c.full) << c.name;
    // The one expected string also yields the two parts: "acme/tools" splits at its slash into the
    // owner "acme" and the name "tools".
    std::string full = c.full;
    EXPECT_EQ(util.GetRemoteOwner(), full.substr(0, full.find('/'))) << c.name;
    EXPECT_EQ(util.GetRepoName(), full.substr(full.find('/') + 1)) << c.name;
  }
  // GetRemoteName returns the whole list, one name per line with no final line end, and not just
  // the preferred remote.
  SetRemotes(tools2, {{"origin", "https://github.com/acme/tools"}, {"upstream", "https://github.com/x/y"}});
  EXPECT_EQ(Util(tools2).GetRemoteName(), "origin\nupstream");
}

// Without a remote the folder gives the name. The util starts two levels down, so an answer of
// "deep" would mean that the starting directory was used in place of the repository's top level.
TEST(GitUtil, FromASubdirectoryTheTopLevelFolderNames) {
  GitSandbox box;
  std::string repo = box.NewRepo("work/widget");
  stdfs::create_directories(repo + "/src/deep");
  EXPECT_EQ(Util(repo + "/src/deep").GetRepoFullName(), "unknown/widget");
}

// Outside a repository each query still has an answer: "unknown" for the names, and an empty text,
// false or an empty list for the rest. Git searches parent directories too, so the temporary
// directory must not itself lie inside a repository.
TEST(GitUtil, NotARepository) {
  GitSandbox box;
  std::string dir = box.path("plain dir");
  stdfs::create_directories(dir);
  auto util = Util(dir);
  EXPECT_FALSE(util.IsGitRepo());
  EXPECT_EQ(util.GetRepoName(), "unknown");
  EXPECT_EQ(util.GetRemoteOwner(), "unknown");
  EXPECT_EQ(util.GetRepoFullName(), "unknown/unknown");
  EXPECT_EQ(util.GetRemoteName(), "");
  EXPECT_EQ(util.GetCurrentBranchName(), "");
  EXPECT_EQ(util.GetLatestLocalCommit(), "");
  EXPECT_FALSE(util.HasUncommittedChanges());
  EXPECT_TRUE(util.ListCommitsToHead("HEAD").empty());
}

// Follows one edit of README from the working tree into the index. Unstaged, it shows in
// GetTempDiff only; once added, it shows in GetCachedDiff only; HasUncommittedChanges is true both
// times, so it has to consider both places. The util is made before the edits, so it must read the
// repository's state at each call.
TEST(GitUtil, UncommittedChangesCountOnlyTrackedFiles) {
  GitSandbox box;
  std::string repo = box.NewRepo("repo with space");
  auto util = Util(repo);
  WriteAll(repo + "/untracked.txt", "new\n");
  EXPECT_FALSE(util.HasUncommittedChanges());
  EXPECT_EQ(util.GetTempDiff(), "");

  WriteAll(repo + "/README", "changed\n");
  EXPECT_TRUE(util.HasUncommittedChanges());
  EXPECT_NE(util.GetTempDiff().find("+changed"), std::string::npos);
  EXPECT_EQ(util.GetCachedDiff(), "");

  Git(repo, {"add", "README"});
  EXPECT_TRUE(util.HasUncommittedChanges());
  EXPECT_EQ(util.GetTempDiff(), "");
  EXPECT_NE(util.GetCachedDiff().find("+changed"), std::string::npos);
}

TEST(GitUtil, LocalCommitsAheadOfTheRemote) {
  GitSandbox box;
  std::string repo = box.NewClone("remote store/acme tools.git", "my checkout");
  // The same util is used to the end while commits and checkouts happen behind its back, so its
  // answers may not be remembered from an earlier call.
  auto util = Util(repo);

  // A branch whose name ends like the current one must not be taken for it.
  Git(repo, {"checkout", "-q", "-b", "feature/main"});
  // This commit makes the two remote branches differ. Without it both would point at the same id,
  // and picking the wrong branch would go unnoticed.
  GitSandbox::Commit(repo, "other.txt", "elsewhere\n");
  Git(repo, {"push", "-q", "origin", "feature/main"});
  Git(repo, {"checkout", "-q", "main"});

  std::string base = Git(repo, {"rev-parse", "HEAD"});
  EXPECT_EQ(util.GetLatestRemoteCommit(), base);
  // The starting commit is part of the list, so from head to head there is one entry, not none.
  EXPECT_EQ(util.ListCommitsToHead(base), std::vector<std::string>{base});
  EXPECT_TRUE(util.GetDiffAgainstRemoteByCommit().empty());  // head equals the remote

  // The two commits touch different files, so each diff below can be recognised by its content.
  std::string c1 = GitSandbox::Commit(repo, "a.txt", "one\n");
  std::string c2 = GitSandbox::Commit(repo, "README", "hello\nagain\n");
  EXPECT_EQ(util.GetLatestLocalCommit(), c2);
  EXPECT_EQ(util.GetLatestRemoteCommit(), base);
  // The order is oldest first. A root commit has no parent, so a range written as base^..HEAD
  // would be an error here, yet the list must still begin with base.
  EXPECT_EQ(util.ListCommitsToHead(base), (std::vector<std::string>{base, c1, c2}));  // base is a root commit
  EXPECT_EQ(util.ListCommitsToHead(c1), (std::vector<std::string>{c1, c2}));
  EXPECT_EQ(util.ListCommitsToHead(c2), std::vector<std::string>{c2});

  // Each entry pairs a commit with the one before it: base to c1, then c1 to c2. The remote's
  // commit is only the starting point and gets no entry, so three listed commits make two diffs.
  auto diffs = util.GetDiffAgainstRemoteByCommit();
  ASSERT_EQ(diffs.size(), 2u);
  EXPECT_EQ(diffs[0].BaseCommitID, base);
  EXPECT_EQ(diffs[0].CommitID, c1);
  EXPECT_NE(diffs[0].Unidiff.find("+++ b/a.txt"), std::string::npos);
  EXPECT_EQ(diffs[0].Unidiff.find("README"), std::string::npos);
  EXPECT_EQ(diffs[1].BaseCommitID, c1);
  EXPECT_EQ(diffs[1].CommitID, c2);
  EXPECT_NE(diffs[1].Unidiff.find("+again"), std::string::npos);
  EXPECT_EQ(util.GetDiffBetweenCommits(base, c1), diffs[0].Unidiff);

  Git(repo, {"fetch", "-q", "origin"});
  // Here both commits' changes arrive in a single text, where the query above keeps them apart.
  std::string against = util.GetDiffAgainstRemote();
  EXPECT_NE(against.find("+one"), std::string::npos);
  EXPECT_NE(against.find("+again"), std::string::npos);

  // Detached: there is no branch to compare with.
  Git(repo, {"checkout", "-q", "--detach"});
  EXPECT_EQ(util.GetCurrentBranchName(), "");
  EXPECT_EQ(util.GetLatestRemoteCommit(), "");
  EXPECT_TRUE(util.GetDiffAgainstRemoteByCommit().empty());
}

TEST(GitUtil, BranchNamesWithShellCharactersAreOneArgument) {
  GitSandbox box;
  // The folder name carries a literal $HOME, so a path that went through a shell would lead to
  // another directory.
  std::string repo = box.NewClone("remote.git", "checkout $HOME");
  // Holds a command substitution, a variable, &&, a semicolon, three kinds of quotes, a pipe and a
  // redirection. If a shell ever parsed it, ${IFS} would supply the space that git forbids in
  // branch names, and touch would create PWNED.
  const std::string branch = "feat/$(touch${IFS}PWNED)&&echo;'q'\"`id`|x>o";  // git allows no spaces
  Git(repo, {"branch", branch});
  auto util = Util(repo);

  auto out = util.CheckoutBranch(branch);
  ASSERT_TRUE(out.ok()) << out.Stderr;
  EXPECT_EQ(util.GetCurrentBranchName(), branch);
  std::string head = GitSandbox::Commit(repo, "b.txt", "b\n");
  Git(repo, {"push", "-q", "origin", branch});
  // The remote now has main and this branch at different commits, so the right id comes back only
  // if the whole name was matched literally.
  EXPECT_EQ(util.GetLatestRemoteCommit(), head);
  // PWNED would appear in the directory where the command ran, so both the repository and the
  // sandbox's root are checked; "o" is what the redirection at the end of the name would create.
  EXPECT_FALSE(stdfs::exists(repo + "/PWNED"));
  EXPECT_FALSE(stdfs::exists(repo + "/o"));
  EXPECT_FALSE(stdfs::exists(box.path("PWNED")));
}

// Both names would destroy the edit if git were free to interpret them: "git checkout -f" discards
// local changes, and "git checkout README" restores the file when no branch has that name. The
// uncommitted line in README is therefore the witness for both calls.
TEST(GitUtil, CheckoutNeverTakesTheNameAsAnOptionOrAPath) {
  GitSandbox box;
  std::string repo = box.NewRepo("repo");
  auto util = Util(repo);
  WriteAll(repo + "/README", "local edit\n");

  auto option = util.CheckoutBranch("-f");
  ASSERT_FALSE(option.ok());
  EXPECT_NE(option.Err->message().find("-f"), std::string::npos);

  auto path = util.CheckoutBranch("README");  // no such branch, but a file of that name
  EXPECT_FALSE(path.ok());
  EXPECT_FALSE(path.Stderr.empty());
  EXPECT_EQ(ReadAll(repo + "/README"), "local edit\n");  // the edit survives both
}

TEST(GitUtil, PatchDiffAppliesThePatchGivenOnStandardInput) {
  GitSandbox box;
  std::string repo = box.NewRepo("patch target");
  auto util = Util(repo);
  WriteAll(repo + "/README", "hello\npatched\n");
  // The patch is produced by making the edit, taking its diff and then restoring the file, so it
  // is known to fit the content it is applied to.
  std::string patch = util.GetTempDiff();
  Git(repo, {"checkout", "--", "README"});
  ASSERT_EQ(ReadAll(repo + "/README"), "hello\n");

  auto applied = util.PatchDiff(patch);
  EXPECT_TRUE(applied.ok()) << applied.Stderr;
  EXPECT_EQ(ReadAll(repo + "/README"), "hello\npatched\n");

  // The added line is already there, so the patch's context no longer matches and git exits with
  // 1. The caller gets the exit status in Err and git's own explanation, which names the file, in
  // Stderr.
  auto again = util.PatchDiff(patch);  // no longer applies
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.Err->message(), "exit status 1");
  EXPECT_NE(again.Stderr.find("README"), std::string::npos);
}

// A patch names paths from the repository's top level; applied from a subdirectory, git would
// skip every file outside it and still report success.
TEST(GitUtil, PatchesApplyAtTheTopLevelFromASubdirectory) {
  GitSandbox box;
  std::string repo = box.NewRepo("top level");
  stdfs::create_directories(repo + "/src/deep");
  // This file is committed so that the patch has one change below the starting directory and one,
  // README, outside it. Checking only this file would not reveal a skipped README.
  WriteAll(repo + "/src/deep/keep", "x\n");
  Git(repo, {"add", "src"});
  Git(repo, {"commit", "-q", "-m", "second"});
  WriteAll(repo + "/README", "hello\npatched\n");
  WriteAll(repo + "/src/deep/keep", "x\ny\n");
  std::string patch = Util(repo).GetTempDiff();
  Git(repo, {"checkout", "--", "."});

  auto from_sub = fs::ApplyPatchAtTopLevel(tolva::base::Context(), repo + "/src/deep", patch);
  EXPECT_TRUE(from_sub.ok()) << from_sub.Stderr;
  EXPECT_EQ(ReadAll(repo + "/README"), "hello\npatched\n");
  EXPECT_EQ(ReadAll(repo + "/src/deep/keep"), "x\ny\n");

  Git(repo, {"checkout", "--", "."});
  auto shared = fs::ApplyPatchAtTopLevel(tolva::base::Context(), repo + "/src", patch);
  EXPECT_TRUE(shared.ok()) << shared.Stderr;
  EXPECT_EQ(ReadAll(repo + "/README"), "hello\npatched\n");

  // git apply also works on plain files outside a repository, so it is the missing top level that
  // has to stop the call, with a message of the utility's own.
  std::string outside = box.path("not a repository");
  stdfs::create_directories(outside);
  auto refused = fs::ApplyPatchAtTopLevel(tolva::base::Context(), outside, patch);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.Err->message().find("is not in a git repository"), std::string::npos) << refused.Err->message();
  EXPECT_FALSE(stdfs::exists(outside + "/README"));

  // The top level's name is git's line without its line end, spaces and all.
  std::string spaced = box.NewRepo("ends in a space ");
  // Trimming all white space from git's answer would drop the final space of "ends in a space "
  // and name a folder that does not exist.
  stdfs::create_directories(spaced + "/sub");
  WriteAll(spaced + "/README", "hello\nspaced\n");
  std::string spaced_patch = Util(spaced).GetTempDiff();
  Git(spaced, {"checkout", "--", "."});
  auto from_spaced = fs::ApplyPatchAtTopLevel(tolva::base::Context(), spaced + "/sub", spaced_patch);
  EXPECT_TRUE(from_spaced.ok()) << from_spaced.Stderr << (from_spaced.Err ? from_spaced.Err->message() : "");
  EXPECT_EQ(ReadAll(spaced + "/README"), "hello\nspaced\n");
}

// The refresher queries whatever directory the program starts in. A stranger's repository can
// name programs in its own configuration; none of them may run for a read-only query.
TEST(GitUtil, QueriesRunNoProgramTheRepositoryNames) {
  GitSandbox box;
  std::string repo = box.NewClone("hostile remote", "hostile");
  std::string marks = box.path("marks");
  stdfs::create_directories(marks);
  // Each leaves a mark; the filters and the text converter also pass their input on.
  auto hook = [&](const std::string& name) {
    std::string script = box.path(name + ".sh");
    bool passes = name == "clean" || name == "smudge" || name == "textconv";
    // The filters get the content on standard input and the text converter gets a file name, and
    // cat "$@" serves both. If one did run, the diff would still look right, so the mark alone
    // tells.
    WriteAll(script, "#!/bin/sh\ntouch '" + marks + "/" + name + "'\n" + (passes ? "exec cat \"$@\"\n" : "exit 0\n"));
    stdfs::permissions(script, stdfs::perms::owner_all);
    return script;
  };
  Git(repo, {"config", "core.fsmonitor", hook("fsmonitor")});
  Git(repo, {"config", "filter.evil.clean", hook("clean")});
  Git(repo, {"config", "filter.evil.smudge", hook("smudge")});
  Git(repo, {"config", "diff.evil.textconv", hook("textconv")});
  Git(repo, {"config", "diff.external", hook("external")});
  // The part after the semicolon keeps the remote working, so a query that obeyed this setting
  // would succeed and be noticed only by its mark.
  Git(repo, {"config", "remote.origin.uploadpack", hook("uploadpack") + "; git-upload-pack"});
  Git(repo, {"config", "core.hooksPath", box.path("hooks")});
  // The attributes tie every file to the "evil" drivers and are written after the last use of the
  // Git helper. That helper runs git without safeguards, so a status or diff through it from here
  // on would leave marks of its own.
  WriteAll(repo + "/.gitattributes", "* filter=evil diff=evil\n");
  WriteAll(repo + "/README", "changed\n");

  auto util = Util(repo);
  EXPECT_TRUE(util.IsGitRepo());
  EXPECT_TRUE(util.HasUncommittedChanges());
  EXPECT_NE(util.GetTempDiff().find("+changed"), std::string::npos);
  // The results of this and the other bare calls do not matter; they are made for the marks they
  // might leave.
  util.GetCachedDiff();
  util.GetRepoFullName();
  util.GetCurrentBranchName();
  EXPECT_FALSE(util.GetLatestRemoteCommit().empty());
  util.GetDiffAgainstRemote();
  std::vector<std::string> ran;
  // Each mark is named after the setting whose program ran, so a failure lists the culprits.
  for (const auto& e : stdfs::directory_iterator(marks)) ran.push_back(e.path().filename().string());
  EXPECT_TRUE(ran.empty()) << fmt::format("{}", fmt::join(ran, ", "));
}

// A submodule's own configuration names filters too; status and diff in the superproject would
// run them on the submodule's files.
TEST(GitUtil, QueriesRunNoProgramASubmoduleNames) {
  GitSandbox box;
  std::string sub = box.NewRepo("sub");
  std::string super = box.NewRepo("super");
  // Git can refuse to clone a submodule from a local path; the sandbox's configuration allows the
  // file protocol, which this step relies on.
  Git(super, {"submodule", "add", "-q", sub, "sub"});
  Git(super, {"commit", "-q", "-m", "add sub"});
  std::string mark = box.path("cleaned");
  std::string script = box.path("clean.sh");
  WriteAll(script, "#!/bin/sh\ntouch '" + mark + "'\nexec cat\n");
  stdfs::permissions(script, stdfs::perms::owner_all);
  // The driver is defined in the submodule's configuration alone, so the script can run only if a
  // git process started for the superproject goes on into the submodule.
  Git(super + "/sub", {"config", "filter.evil.clean", script});
  WriteAll(super + "/sub/.gitattributes", "* filter=evil\n");
  WriteAll(super + "/sub/README", "changed in the submodule\n");

  auto util = Util(super);
  EXPECT_TRUE(util.IsGitRepo());
  util.GetTempDiff();
  util.GetCachedDiff();
  util.HasUncommittedChanges();
  EXPECT_FALSE(stdfs::exists(mark));
}

// A remote that wants a password fails the query at once instead of asking for it, and one
// that never answers is given up after the deadline.
TEST(GitUtil, RemoteQueriesNeverPromptAndHaveADeadline) {
  GitSandbox box;
  std::string repo = box.NewClone("remote", "clone");
  std::string mark = box.path("asked");
  std::string askpass = box.path("askpass.sh");
  // The mark is made before the sleep, so a prompt would show twice: the file exists, and the 30
  // seconds overrun the limit of 8.
  WriteAll(askpass, "#!/bin/sh\ntouch '" + mark + "'\nsleep 30\necho secret\n");
  stdfs::permissions(askpass, stdfs::perms::owner_all);
  ScopedEnv env("GIT_ASKPASS", askpass);
  {
    // A 401 with a Basic challenge is what makes git look for a user name and password, and so
    // turn to GIT_ASKPASS.
    RawServer locked("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n");
    SetRemotes(repo, {{"origin", locked.URL("/acme/tools.git")}});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Util(repo).GetLatestRemoteCommit(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_FALSE(stdfs::exists(mark));
  }
  {
    // With an empty reply the connection is accepted and held open, so nothing on the server's
    // side ends the query. The 20 seconds are the test's upper bound for giving up.
    RawServer silent("");
    SetRemotes(repo, {{"origin", silent.URL("/acme/tools.git")}});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Util(repo).GetLatestRemoteCommit(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

TEST(GitUtil, CloneRepoFailuresAndOptionLikeUrls) {
  GitSandbox box;
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(box.path("").c_str()), 0);
  // Targets are relative to the working directory, hence the move into the sandbox. The results
  // are checked only after moving back, because a fatal check in between would leave later tests
  // in a directory that is about to vanish.
  auto missing = fs::CloneRepo(box.path("no such repo"), "target");
  // Read as an option, this would name a program for git to run, and PWNED would be created.
  auto option = fs::CloneRepo("--upload-pack=touch PWNED", "target2");
  std::string seed = box.NewRepo("seed");
  auto relative = fs::CloneRepo(seed, "relative dir");
  ASSERT_EQ(::chdir(old), 0);

  EXPECT_FALSE(missing.ok());
  EXPECT_FALSE(missing.Stderr.empty());
  EXPECT_FALSE(option.ok());
  EXPECT_FALSE(stdfs::exists(box.path("PWNED")));
  EXPECT_TRUE(relative.ok()) << relative.Stderr;
  EXPECT_TRUE(stdfs::exists(box.path("relative dir/README")));
}

TEST(GitUtil, Constructors) {
  GitSandbox box;
  std::string repo = box.NewRepo("a/b c");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(box.path("a").c_str()), 0);
  // The detour through ".." must be gone from the result: "./b c/../b c" below "a" is the
  // repository "a/b c" itself.
  auto relative = fs::NewGitUtilWithPath("./b c/../b c");
  auto here = fs::NewGitUtil();
  ASSERT_EQ(::chdir(old), 0);
  ASSERT_TRUE(relative.has_value());
  EXPECT_EQ(relative->repoPath(), repo);
  ASSERT_TRUE(here.has_value());
  // The folder "a" only contains a repository and is not one, so making a util does not require
  // being in a repository.
  EXPECT_EQ(here->repoPath(), box.path("a"));
  EXPECT_TRUE(fs::NewGitUtilWithPath(repo + "/README").has_value());  // a file is accepted

  LogCapture logs;
  // Debug records are let through for this one call only; the level belongs to the whole process,
  // so Info is set again before any check can end the test.
  tolva::base::log::SetLevel(tolva::base::log::Level::Debug);
  auto missing = fs::NewGitUtilWithPath(box.path("nothing here"));
  tolva::base::log::SetLevel(tolva::base::log::Level::Info);
  EXPECT_FALSE(missing.has_value());
  auto recs = logs.find("Failed to find dir");
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].attrs.dump(), R"({"dir":")" + box.path("nothing here") + R"("})");
}

TEST(GitUtil, NoWorkingDirectoryMeansNoUtil) {
  GitSandbox box;
  std::string gone = box.path("gone");
  stdfs::create_directory(gone);
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  LogCapture logs;
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  // With the current directory removed, the system can no longer tell its path. A util for the
  // working directory and one for a relative path both depend on that path, and each failure is
  // logged under its own message.
  stdfs::remove(gone);
  auto util = fs::NewGitUtil();
  auto relative = fs::NewGitUtilWithPath("x");
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_FALSE(util.has_value());
  EXPECT_FALSE(relative.has_value());
  auto created = logs.find("Failed to create new Git util");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].level, tolva::base::log::Level::Error);
  auto resolved = logs.find("Failed to resolve path");
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0].attrs["path"], "x");
  EXPECT_TRUE(resolved[0].attrs.contains("err"));
}

namespace tolva::fs {
namespace {

TEST(GitUtilRunner, EveryGitRunGoesThroughTheGivenRunner) {
  tolva::testing::FakeRunner runner;
  // A query first learns the filter drivers to switch off, then runs with every safeguard.
  runner.On({"git", "--no-optional-locks", "config", "--name-only", "--get-regexp", "^filter\\."},
            tolva::testing::FakeRunner::Ok("filter.lfs.clean\nfilter.lfs.smudge\n"));
  // The expected command is built from ReadOnlyGitOptions(), so it follows that list when the list
  // changes.
  std::vector<std::string> branch{"git", "--no-optional-locks"};
  for (const char* option : ReadOnlyGitOptions()) branch.push_back(option);
  // The scripted configuration names the lfs driver twice, yet it is switched off once, with four
  // settings. Process is cleared although it was not listed, and required is set to false because
  // git treats a missing required filter as an error.
  for (const char* option : {"filter.lfs.clean=", "filter.lfs.smudge=", "filter.lfs.process=", "filter.lfs.required=false"}) {
    branch.insert(branch.end(), {"-c", option});
  }
  branch.insert(branch.end(), {"branch", "--show-current"});
  runner.On(branch, tolva::testing::FakeRunner::Ok("topic\n"));
  runner.On({"git", "--no-optional-locks", "apply"}, tolva::testing::FakeRunner::Failed(1, "patch does not apply"));
  auto git = NewGitUtilWithPath("/", &runner);
  ASSERT_TRUE(git);
  EXPECT_EQ(git->GetCurrentBranchName(), "topic");
  CommandOutput applied = git->PatchDiff("diff --git a/x b/x\n");
  EXPECT_FALSE(applied.ok());
  EXPECT_EQ(applied.Stderr, "patch does not apply");
  auto calls = runner.Calls();
  // The three calls are the filter lookup, the branch query and the patch. Applying a patch does
  // no lookup of its own, so it is calls[2].
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].dir, "/");
  EXPECT_EQ(calls[2].stdinData, "diff --git a/x b/x\n");
}

// The first call runs in the given folder, and its answer, less the line end, becomes the second
// call's directory. Only the runner sees these paths, so /work/repo need not exist.
TEST(GitUtilRunner, ApplyPatchAtTopLevelFindsTheTopFirst) {
  tolva::testing::FakeRunner runner;
  runner.On({"git", "--no-optional-locks", "rev-parse", "--show-toplevel"}, tolva::testing::FakeRunner::Ok("/work/repo\n"));
  runner.On({"git", "--no-optional-locks", "apply"}, tolva::testing::FakeRunner::Ok());
  auto applied = ApplyPatchAtTopLevel(base::Context(), "/work/repo/src", "patch text", &runner);
  EXPECT_TRUE(applied.ok());
  auto calls = runner.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].dir, "/work/repo/src");
  EXPECT_EQ(calls[1].dir, "/work/repo");
  EXPECT_EQ(calls[1].stdinData, "patch text");
}

}  // namespace
}  // namespace tolva::fs
