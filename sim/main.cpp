// tolva-sim: the service, identity provider, code host and release server on one local port.
#include <signal.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <atomic>
#include <chrono>
#include <thread>

#include "base/log.h"
#include "base/settings.h"
#include "sim/admin.h"
#include "sim/api.h"
#include "sim/context.h"
#include "sim/fun.h"
#include "sim/githost.h"
#include "sim/oauth.h"
#include "sim/pages.h"
#include "sim/release.h"
#include "sim/seed_sessions.h"
#include "sim/server.h"

namespace fs = std::filesystem;
using namespace tolva;

namespace {

// Returns the exit code rather than exiting, so main's locals are still destroyed and TempDir can
// clean up.
int Fail(const std::string& message) {
  std::fprintf(stderr, "tolva-sim: %s\n", message.c_str());
  return 1;
}

// Removes a temporary data directory when the sim made one itself.
struct TempDir {
  fs::path path;
  // An empty path means the directory was not made here and must stay. The error_code overload
  // keeps a failed removal from throwing out of the destructor.
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The build's defaults go into the options before these are declared, because
  // capture_default_str copies the value held at that moment into the help text.
  base::Settings defaults = base::DefaultSettings();
  sim::Options o;
  o.clientId = defaults.OAuthClientId;
  o.clientSecret = defaults.OAuthClientSecret;
  o.scope = defaults.OAuthScope;
  o.release.version = base::Version();
  o.release.platforms = {"linux_amd64"};

  CLI::App app{"tolva-sim: a local stand-in for the Tolva service, its identity provider, release server and "
               "code host, all on one loopback port."};
  // A repeated option takes its last value, so wrappers can override earlier arguments.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--port", o.port, "TCP port on 127.0.0.1; 0 picks a free one (printed on the first line)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--state", o.statePath, "JSON file that keeps sessions and tokens across restarts");
  app.add_option("--data-dir", o.dataDir,
                 "Directory for the git repositories (default: tolva-sim-data beside --state, else a temporary "
                 "directory removed at exit)");
  app.add_option("--step-ms", o.stepMs, "Milliseconds between the simulated agent's steps")
      ->check(CLI::Range(0, 3600000))
      ->capture_default_str();
  app.add_option("--max-page-size", o.maxPageSize, "The most sessions one list page holds (1 to 100)")
      ->check(CLI::Range(1, 100));
  app.add_option("--token-ttl", o.tokenTtlSeconds, "Lifetime of issued access tokens, in seconds")
      ->check(CLI::Range(1, 31536000))
      ->capture_default_str();
  app.add_option("--client-id", o.clientId, "OAuth client id the identity provider accepts")->capture_default_str();
  // Unlike its neighbours this option does not capture its default, so the help text does not
  // print the secret.
  app.add_option("--client-secret", o.clientSecret,
                 "OAuth client secret the identity provider accepts (default: the build's; also read from "
                 "TOLVA_SIM_CLIENT_SECRET, which keeps it out of the process list)")
      ->envname("TOLVA_SIM_CLIENT_SECRET");
  app.add_option("--scope", o.scope, "OAuth scope the authorization endpoint requires")->capture_default_str();
  app.add_option("--user", o.user, "Account that has connected repositories; other accounts have none")
      ->capture_default_str();
  app.add_flag("--rotate-refresh-tokens", o.rotateRefreshTokens,
               "Answer refresh grants with a new refresh token and revoke the old one");
  bool noSeed = false;
  app.add_flag("--no-seed-sessions", noSeed, "Start without the example sessions");
  app.add_option("--conversation-script", o.conversationScript,
                 "JSON file of queued conversation-agent replies: {\"replies\": [[activity, ...], ...]}")
      ->check(CLI::ExistingFile);
  app.add_option("--frame-ms", o.frameMs, "Milliseconds between animation frames")
      ->check(CLI::Range(0, 60000))
      ->capture_default_str();
  app.add_option("--release-version", o.release.version, "Version published as the latest release")
      ->capture_default_str();
  // TakeAll replaces the app-wide TakeLast here, so each repetition counts. Platforms given on the
  // command line replace the preset linux_amd64 rather than add to it.
  app.add_option("--release-platform", o.release.platforms, "Platform key with an archive (repeatable)")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->capture_default_str();
  app.add_option("--release-binary", o.release.binaryPath,
                 "File shipped as the executable in the archives (default: a small script)")
      ->check(CLI::ExistingFile);
  app.add_option("--release-entry", o.release.entryName, "Name of the executable inside the archives")
      ->capture_default_str();
  app.add_flag("--release-bad-checksum", o.release.badChecksum, "Publish a checksum that does not match");
  app.add_flag("-v,--verbose", o.verbose, "Log every request on standard error");
  // The macro returns from main on --help or a bad argument, before a directory is created or a
  // signal blocked.
  CLI11_PARSE(app, argc, argv);
  o.seedSessions = !noSeed;

  // Signals are taken by one thread with sigwait; every other thread inherits the block.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  // This must come before the first thread is started. Without the block, a signal could end the
  // process by its default action, skipping the final save and the removal of the temporary
  // directory.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the peer has closed then fails with an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  // Declared before the context and the server, so it is destroyed after them and the directory
  // outlives its users.
  TempDir temp;
  fs::path dataDir = o.dataDir;
  // An explicit --data-dir wins. Otherwise a state file "run/state.json" leads to
  // "run/tolva-sim-data" under the current directory. The path is made absolute first because a
  // bare file name has an empty parent path.
  if (dataDir.empty() && !o.statePath.empty()) dataDir = fs::absolute(o.statePath).parent_path() / "tolva-sim-data";
  if (dataDir.empty()) {
    std::string templ = (fs::temp_directory_path() / "tolva-sim-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and templ
    // holds the real name afterwards.
    if (!mkdtemp(templ.data())) return Fail("cannot create a temporary data directory in " + fs::temp_directory_path().string());
    dataDir = templ;
    // Set in this branch alone: it is what marks the directory for removal at exit.
    temp.path = dataDir;
  }
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) return Fail("cannot create the data directory " + dataDir.string() + ": " + ec.message());
  // When the data directory sits beside the state file, creating it has already made this folder.
  // The check therefore matters when --data-dir points elsewhere.
  if (!o.statePath.empty()) {
    fs::path parent = fs::absolute(o.statePath).parent_path();
    if (!fs::is_directory(parent)) return Fail("the folder of the state file does not exist: " + parent.string());
  }

  sim::SimContext ctx(o);
  ctx.githost = std::make_unique<sim::GitHost>(dataDir);
  ctx.release = std::make_unique<sim::ReleaseServer>(o.release);
  ctx.scratchDir = dataDir / "scratch";
  // The result has two layers: an error ends the program, while the boolean inside decides further
  // down whether the example sessions are added.
  auto loaded = ctx.store.Load();
  if (!loaded) return Fail(loaded.error().message());
  // Written once now, so a state file that cannot be written is found before anything is lost.
  if (auto st = ctx.store.Save(); !st) return Fail(st.error().message());
  if (auto st = ctx.githost->EnsureSeeded(); !st) return Fail(st.error().message());
  if (!o.conversationScript.empty())
    if (auto st = sim::LoadScriptFile(o.conversationScript, ctx.script); !st) return Fail(st.error().message());

  sim::Server server(ctx);
  // Binding is separate from running so that, with port 0, the port actually chosen is in the
  // context before the address is printed.
  auto port = server.Bind(o.port);
  if (!port) return Fail(port.error().message());
  ctx.port = *port;
  // Sessions are seeded only when Load gave false, so a restart with saved state does not add the
  // examples again.
  if (!*loaded && o.seedSessions) sim::SeedSessions(ctx);

  sim::RegisterAdminRoutes(server.router(), ctx);
  sim::RegisterOAuthRoutes(server.router(), ctx);
  sim::RegisterApiRoutes(server.router(), ctx);
  sim::RegisterReleaseRoutes(server.router(), ctx);
  sim::RegisterFunRoutes(server.router(), ctx);
  sim::RegisterPageRoutes(server.router(), ctx);
  sim::RegisterGitHostRoutes(server.router(), ctx);  // last: its patterns are the widest

  std::printf("tolva-sim listening on %s\n", ctx.BaseUrl().c_str());
  // Standard output is buffered when it goes to a pipe; without the flush, a wrapper waiting for
  // this line could wait until exit.
  std::fflush(stdout);

  std::atomic<bool> finished{false};
  std::thread signals([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    // Set before the server is asked to stop, so that main, once Run returns, can tell a signal
    // from a server that ended by itself.
    ctx.stopping = true;
    // A signal may come before the server runs, when stopping it does nothing yet: keep
    // asking until it has ended.
    while (!finished) {
      server.Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  server.Run();
  // Must be set before the join, since the signal thread loops until it sees this flag.
  finished = true;
  // The signal is blocked in every thread, so it stays pending for sigwait and does not kill the
  // process. Without it, the join would wait for a signal from outside.
  if (!ctx.stopping) kill(getpid(), SIGTERM);  // the server ended by itself: wake the signal thread
  signals.join();
  // The last save comes after the server and the signal thread have ended.
  ctx.Persist();
  std::fprintf(stderr, "tolva-sim stopped\n");
  return 0;
}
