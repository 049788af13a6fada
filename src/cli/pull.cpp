// `tolva remote pull` and `tolva teleport`: bring a session's patch to the local machine.
#include <fmt/format.h>

#include <filesystem>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "base/settings.h"
#include "cli/actions.h"
#include "base/log.h"
#include "cli/apply.h"
#include "cli/directory_name.h"
#include "cli/repos.h"
#include "cli/session_error.h"
#include "cli/startup.h"
#include "cli/terminal_text.h"
#include "dottolva/session_id.h"
#include "flow/commands.h"
#include "flow/request_errors.h"
#include "flow/service.h"
#include "fs/git_util.h"
#include "fs/quote.h"
#include "fs/text.h"
#include "local/patch_apply.h"

namespace tolva::cli {

using dottolva::ApplyAndKeep;

namespace {

// Everything these commands print carries names, branches, patches or git's output from the
// service or the checkout: it goes out through PrintForStdout.

// The patch of the session; an empty text when the session has produced none yet.
base::Result<std::string> FetchPatch(const std::string& session_id) {
  // FetchLatestDiff hands back a command rather than a result; the trailing () runs it here and
  // waits for its message, so no event loop is needed.
  flow::ShowLocalDiffMsg msg = flow::FetchLatestDiff(base::Context(), ProcessRequestConfig(), session_id)();
  if (msg.Err) return std::unexpected(SessionError(session_id, *msg.Err));
  return std::move(msg.Diff);
}

// Having no patch counts as success, not failure: callers return this status directly, and the
// user just sees the line.
base::Status NoDiff() {
  PrintForStdout("No diff found in the remote VM.\n");
  return {};
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "octo/app" gives "app". Without a slash rfind returns npos, and npos + 1 wraps to 0, so the
// whole name comes back.
std::string NamePart(const std::string& full_name) { return full_name.substr(full_name.rfind('/') + 1); }

// The check the interface's "patch diff" makes too.
base::Status CheckRepository(const std::string& session_repo, const std::string& checkout,
                             const std::vector<flow::Repository>& connected) {
  // The shared check wants plain names, so the connected repositories are reduced to their full
  // names first.
  std::vector<std::string> names;
  for (const flow::Repository& r : connected) names.push_back(r.FullName);
  return local::CheckRepository(session_repo, checkout, names);
}

// Returns the source id as the service gives it, prefix included. A reply that carries no task
// gives an empty string, which teleport then handles like a session without a GitHub repository.
base::Result<std::string> SessionSource(const std::string& session_id) {
  auto task = flow::GetTask(base::Context(), session_id, ProcessRequestConfig());
  if (!task) {
    // Only "not found" gets the wording that names the session; other failures keep their own text
    // behind a prefix saying which request failed.
    if (task.error().is(flow::kNotFoundKind)) return std::unexpected(SessionError(session_id, task.error()));
    return std::unexpected(base::Error::Wrap("failed to get task information", task.error()));
  }
  return task->Task ? task->Task->SourceID : std::string();
}

std::string SessionRepo(const std::string& source_id) {
  // Drops the 7 characters of "github/", so "github/octo/app" becomes "octo/app"; an id without
  // that prefix, the empty one included, is returned unchanged.
  return source_id.starts_with("github/") ? source_id.substr(7) : source_id;
}

// A git step of teleport failed: what, and git's own last words (the full output goes to the log).
base::Status GitFailure(const char* what, const fs::CommandOutput& out) {
  // Logged before trimming, since the user is shown standard error alone.
  base::log::Warn("git failed", "what", what, "stdout", out.Stdout, "stderr", out.Stderr, "err", out.Err);
  std::string said(out.Stderr);
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) said.pop_back();
  // When git wrote nothing to standard error, for instance because it could not be started, the
  // error of the run itself is the only explanation left.
  if (said.empty() && out.Err) said = out.Err->message();
  return base::Fail(fmt::format("{}: {}", what, said));
}

// A step after the folder was made failed: a folder this command made goes, so that running the
// command again starts afresh; one that was there before is left as it was found. Either way the
// user is told.
base::Status FailedInNewFolder(const base::Error& refused, const std::string& dir, bool made_here) {
  // The deletion below is recursive, so everything depends on made_here: callers must work it out
  // before or while the folder is created, not afterwards.
  if (!made_here) {
    return base::Fail(fmt::format("{}\nThe folder './{}' was there before this command, so it was left as it is.",
                                  refused.message(), dir));
  }
  // With an error_code a failed removal is reported next to the first error instead of being
  // thrown and hiding it.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (ec) {
    return base::Fail(fmt::format("{}\nThe folder './{}' this command made could not be removed ({}); remove it by hand.",
                                  refused.message(), dir, ec.message()));
  }
  // A successful clean-up still returns a failure, because the step that led here did fail.
  return base::Fail(fmt::format("{}\nThe folder './{}' this command made was removed.", refused.message(), dir));
}

// Kept apart from PrintApplied because the three-way path passes the same line to ApplyThreeWay.
std::string AppliedLine(const std::string& full_name) {
  return fmt::format("✓ Patch applied successfully to repository '{}'\n", full_name);
}

void PrintApplied(const std::string& full_name, const fs::CommandOutput& out) {
  // The finished line goes in as an argument, not as the format string, so braces in a repository
  // name are printed as they are.
  PrintForStdout("{}", AppliedLine(full_name));
  if (!out.Stdout.empty()) PrintForStdout("Output: {}\n", out.Stdout);
}

// The ways of applying beyond the plain one, and the undo, go together only where they make sense.
base::Status CheckPullFlags(const Options& o) {
  // The order matters: past this test at most one of apply and revert is set, and the tests below
  // rely on that.
  if (o.apply && o.revert) return base::Fail("Use either --apply or --revert, not both.");
  if (o.check && !o.apply && !o.revert) {
    return base::Fail("--check needs --apply or --revert: add --apply to check the patch, or --revert to check the undo.");
  }
  // This also turns away --revert with --3way, since apply is then false.
  if (o.three_way && !o.apply) return base::Fail("--3way needs --apply: add --apply to apply the patch with a merge.");
  if (o.three_way && o.check) {
    return base::Fail("Use either --check or --3way: a check shows whether the patch applies as it is; drop --check "
                      "to merge it.");
  }
  return {};
}

// Works from the session id and the current checkout alone; nothing is fetched from the service in
// this function. With --check set, the flag is passed on to RevertKept.
base::Status RevertInWorkingDirectory(const std::string& session_id) {
  auto git = fs::NewGitUtil();
  if (!git) return base::Fail("Failed to initialize git utility. Make sure you are in a git repository.");
  if (!git->IsGitRepo()) return base::Fail("You must be in a git repository to undo a patch.");
  return RevertKept(session_id, git->repoPath(), git->GetRepoFullName(), GetOptions().check);
}

// Reads the answer to "Proceed? (y/n): "; only "y" (any case, spaces around) proceeds.
base::Result<bool> Confirm() {
  auto word = fs::ReadOneWord(std::cin);
  // A failed read is an error rather than a "no", so the command does not end as if the user had
  // declined.
  if (!word) return std::unexpected(base::Error::Wrap("failed to read user input", word.error()));
  // "Y" becomes "y" and proceeds; "yes" stays three letters long and counts as a refusal.
  return Lower(*word) == "y";
}

// Declining is the user's choice, so it returns success like NoDiff.
base::Status Cancelled() {
  PrintForStdout("Operation cancelled.\n");
  return {};
}

// Clones the session's repository into a new folder under the working directory and applies the
// patch there. Everything that can be learned beforehand (folder name, branch, address) is settled
// before the question, so a refusal leaves the disk untouched.
base::Status TeleportClone(const std::string& session_id, const std::string& source_id, const std::string& patch) {
  std::string session_repo = SessionRepo(source_id);
  // For source "github/octo/app" and session 42 the folder is "tolva-app-42"; the owner is left
  // out because a slash would make it two path components.
  std::string dir = fmt::format("tolva-{}-{}", NamePart(session_repo), session_id);
  if (auto st = CheckDirectoryName(dir, session_id); !st) return st;
  PrintForStdout("Teleporting to session {}. This will clone '{}' and apply changes.\n", session_id, session_repo);
  auto sources = flow::ListSources(base::Context(), ProcessRequestConfig());
  if (!sources) return std::unexpected(base::Error::Wrap("failed to list sources", sources.error()));
  // Stands when the source is not in the list, or is listed without a default branch name.
  std::string branch = "main";
  for (const auto& s : sources->Sources) {
    // Compared with the full id, "github/" included, not with the shortened session_repo.
    if (s.SourceID == source_id) {
      if (!s.RindleSource.DefaultBranch.Name.empty()) branch = s.RindleSource.DefaultBranch.Name;
      break;
    }
  }
  // The setting is the code host's HTTPS base, as the deployment chose it.
  std::string host = base::GetSettings().CodeHostUrl;
  // The emptiness test comes first because back() on an empty string is undefined. The added slash
  // keeps the host and the repository name apart in the url.
  if (!host.empty() && host.back() != '/') host += '/';
  std::string url = fmt::format("{}{}.git", host, session_repo);

  PrintForStdout("\nThis will:\n  1. Clone repository: {}\n  2. Checkout branch: {}\n  3. Apply patch from session {}\n",
             url, branch, session_id);
  PrintForStdout("\nProceed? (y/n): ");
  // The prompt has no newline, so without the flush it could sit in the buffer while the program
  // already waits for an answer.
  std::fflush(stdout);
  auto yes = Confirm();
  if (!yes) return std::unexpected(yes.error());
  if (!*yes) return Cancelled();

  PrintForStdout("\nCloning repository to '{}'...\n", dir);
  std::fflush(stdout);
  std::error_code ec;
  // Must be asked before the clone, after which the folder exists either way. It matters because
  // git also clones into an existing folder if that is empty, and such a folder must not be
  // deleted later.
  bool made_here = !std::filesystem::exists(dir, ec);
  auto cloned = fs::CloneRepo(url, dir);
  if (!cloned.ok()) return GitFailure("failed to clone repository", cloned);
  PrintForStdout("✓ Repository cloned successfully\n");
  auto git = fs::NewGitUtilWithPath(dir);
  if (!git) return base::Fail("Failed to initialize git utility for cloned repository.");
  PrintForStdout("Checking out branch '{}'...\n", branch);
  std::fflush(stdout);
  auto checkout = git->CheckoutBranch(branch);
  // GitFailure returns a failed status in every case, so taking its error() here is valid.
  if (!checkout.ok()) return FailedInNewFolder(GitFailure("failed to check out the branch", checkout).error(), dir, made_here);
  PrintForStdout("✓ Checked out branch '{}'\nApplying patch...\n", branch);
  std::fflush(stdout);
  // The result holds git's output and what SayUndo needs for its hint, so it is kept until the
  // end.
  auto applied = ApplyAndKeep(session_id, git->repoPath(), patch);
  if (!applied.output.ok()) return FailedInNewFolder(
        ApplyRefused(session_repo, applied.output,
                     fmt::format("The session's patch does not fit the branch as it is on the code host; inside your "
                                 "checkout, tolva teleport {} --3way merges it.",
                                 fs::ShellWord(session_id))),
        dir, made_here);
  PrintForStdout("\n✓ Successfully teleported to session {}!\n  Repository: {}\n  Location: ./{}\n  Branch: {}\n",
             session_id, session_repo, dir, branch);
  if (!applied.output.Stdout.empty()) PrintForStdout("  Output: {}\n", applied.output.Stdout);
  SayUndo(session_id, applied);
  return {};
}

// Used when the source id does not start with "github/", including when it is empty. It follows
// the same order as TeleportClone: check the name, ask, create, apply, and tidy up on failure.
base::Status TeleportNewRepository(const std::string& session_id, const std::string& patch) {
  std::string dir = fmt::format("tolva-session-{}", session_id);
  if (auto st = CheckDirectoryName(dir, session_id); !st) return st;
  PrintForStdout("Session has no associated GitHub repository.\n");
  PrintForStdout("Will create a new directory '{}', initialize git, and apply changes.\n\n", dir);
  PrintForStdout("This will:\n  1. Create directory: {}\n  2. Initialize git repository\n  3. Apply patch from session {}\n",
             dir, session_id);
  PrintForStdout("\nProceed? (y/n): ");
  std::fflush(stdout);
  auto yes = Confirm();
  if (!yes) return std::unexpected(yes.error());
  if (!*yes) return Cancelled();

  PrintForStdout("\nCreating directory {}...\n", fs::QuoteGo(dir));
  // The name is one path component (checked above). 0755 goes through the umask like any
  // mkdir, and an existing directory keeps the permissions its owner gave it.
  bool made_here = ::mkdir(dir.c_str(), 0755) == 0;
  if (!made_here) {
    // Saved at once, because the stat call below may overwrite errno before the message is built.
    int err = errno;
    struct stat st {};
    // An existing directory is accepted and made_here stays false, so a later failure leaves it in
    // place. A plain file of that name, or another mkdir error, ends the command.
    if (err != EEXIST || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return base::Fail(fmt::format("failed to create directory: mkdir {}: {}", dir, std::strerror(err)));
    }
  }
  PrintForStdout("Initializing git repository...\n");
  std::fflush(stdout);
  // Runs inside the new folder through the dir option; the process's own working directory does
  // not change.
  auto init = fs::Run(base::Context(), {"git", "init"}, fs::RunOptions{.dir = dir});
  if (!init.ok()) {
    return base::Fail(fmt::format("failed to initialize git repository:\nstderr: {}\nerror: {}", init.Stderr,
                                  init.Err->message()));
  }
  PrintForStdout("✓ Git repository initialized\n");
  auto git = fs::NewGitUtilWithPath(dir);
  if (!git) return base::Fail("Failed to initialize git utility for new repository.");
  PrintForStdout("Applying patch...\n");
  std::fflush(stdout);
  auto applied = ApplyAndKeep(session_id, git->repoPath(), patch);
  if (!applied.output.ok()) return FailedInNewFolder(ApplyRefused(dir, applied.output, "The session's patch does not apply to an empty folder."),
                                                   dir, made_here);
  PrintForStdout("\n✓ Successfully teleported to session {}!\n  Location: ./{}\n", session_id, dir);
  if (!applied.output.Stdout.empty()) PrintForStdout("  Output: {}\n", applied.output.Stdout);
  SayUndo(session_id, applied);
  return {};
}

}  // namespace

// Without --apply or --revert it prints the patch. Flags and id are checked before the first
// request, so a mistyped command fails without contacting the service.
base::Status RemotePullAction(const Args&) {
  const Options& o = GetOptions();
  const std::string& session_id = o.pull_session;
  if (auto st = CheckPullFlags(o); !st) return st;
  if (session_id.empty()) {
    return base::Fail("Name the session with --session ID: tolva remote pull --session ID (\"tolva remote list "
                      "--session\" lists the ids of your sessions).");
  }
  // The id names kept patches and goes into the undo hint.
  if (auto st = dottolva::CheckSessionId(session_id); !st) return st;
  // Leaves before the fetch: undoing needs neither the service's current patch nor the session's
  // source.
  if (o.revert) return RevertInWorkingDirectory(session_id);
  auto patch = FetchPatch(session_id);
  if (!patch) return std::unexpected(patch.error());
  if (patch->empty()) return NoDiff();
  // Printing stops here, so it works outside a git repository too; everything below needs a
  // checkout.
  if (!GetOptions().apply) {
    // As it came, so that "> x.patch" holds the session's patch byte for byte.
    PrintForStdout("{}", *patch);
    return {};
  }
  auto source = SessionSource(session_id);
  if (!source) return std::unexpected(source.error());
  auto git = fs::NewGitUtil();
  if (!git) return base::Fail("Failed to initialize git utility. Make sure you are in a git repository.");
  if (!git->IsGitRepo()) return base::Fail("You must be in a git repository to apply patches.");
  std::string full_name = git->GetRepoFullName();
  auto repos = fetchRepos();
  if (!repos) return std::unexpected(base::Error::Wrap("failed to fetch Tolva-connected repos", repos.error()));
  // Stops a patch from going into a checkout of some other repository; it has to come before all
  // three ways of using the patch below.
  if (auto st = CheckRepository(SessionRepo(*source), full_name, *repos); !st) return st;
  // CheckPullFlags has refused --check together with --3way, so the order of these two lines does
  // not matter here.
  if (o.check) return CheckOnly(git->repoPath(), full_name, *patch);
  if (o.three_way) return ApplyThreeWay(session_id, git->repoPath(), full_name, *patch, AppliedLine(full_name));
  auto applied = ApplyAndKeep(session_id, git->repoPath(), *patch);
  if (!applied.output.ok()) return std::unexpected(ApplyRefused(full_name, applied.output));
  PrintApplied(full_name, applied.output);
  SayUndo(session_id, applied);
  return {};
}

// Picks between three ways: apply in the current checkout, clone the session's repository, or
// start a new one. Source and patch are fetched first, so an unknown session or an empty patch
// ends the command before any folder is made.
base::Status TeleportAction(const Args& args) {
  const std::string& session_id = args.at(0);
  // The id names the new directory and kept patches, and goes into the undo hint.
  if (auto st = dottolva::CheckSessionId(session_id); !st) return st;
  auto source = SessionSource(session_id);
  if (!source) return std::unexpected(source.error());
  auto patch = FetchPatch(session_id);
  if (!patch) return std::unexpected(patch.error());
  if (patch->empty()) return NoDiff();

  auto git = fs::NewGitUtil();
  // Inside any git repository the patch goes there or the command fails; a checkout of another
  // repository does not fall through to cloning.
  if (git && git->IsGitRepo()) {
    std::string full_name = git->GetRepoFullName();
    auto repos = fetchRepos();
    if (!repos) return std::unexpected(base::Error::Wrap("failed to fetch Tolva-connected repos", repos.error()));
    if (auto st = CheckRepository(SessionRepo(*source), full_name, *repos); !st) return st;
    // Teleport refuses a checkout with local changes, a test RemotePullAction does not make. It
    // comes before the flags are looked at, so it applies to --check and --3way as well.
    if (git->HasUncommittedChanges()) {
      return base::Fail(
          "You have uncommitted changes in the current repository.\nPlease commit or stash your changes before "
          "running this command, or change to a different directory to clone a fresh copy.");
    }
    const Options& o = GetOptions();
    if (o.check) return CheckOnly(git->repoPath(), full_name, *patch);
    PrintForStdout("Applying patch to repository '{}'...\n", full_name);
    // Shows the progress line before git starts its work, even when output is buffered.
    std::fflush(stdout);
    if (o.three_way) return ApplyThreeWay(session_id, git->repoPath(), full_name, *patch, AppliedLine(full_name));
    auto applied = ApplyAndKeep(session_id, git->repoPath(), *patch);
    if (!applied.output.ok()) return std::unexpected(ApplyRefused(full_name, applied.output));
    PrintApplied(full_name, applied.output);
    SayUndo(session_id, applied);
    return {};
  }
  // Both flags act on an existing checkout, so they are refused here rather than silently ignored
  // by the cloning paths below.
  if (GetOptions().check || GetOptions().three_way) {
    return base::Fail(
        "--check and --3way work inside a checkout of the session's repository, and this directory is not one. "
        "Change to your checkout and run the command again, or leave the flag out to clone a fresh copy.");
  }
  if (source->starts_with("github/")) return TeleportClone(session_id, *source, *patch);
  return TeleportNewRepository(session_id, *patch);
}

}  // namespace tolva::cli
