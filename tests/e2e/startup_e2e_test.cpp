// What start-up does, and does not do, before a command against the local service.
#include <chrono>
#include <filesystem>

#include "e2e_fixture.h"

using namespace tolva::e2e;

namespace {
class Startup : public E2E {};
}  // namespace

TEST_F(Startup, CommandsOutsideTheInterfaceStartNoBackgroundProcesses) {
  // `uname` is run only by the background refresher of facts about the machine, which only the
  // interface reads. A stand-in on the search path records every run of it, and a slow answer
  // from the service gives the refresher more than enough time to start.
  auto bin = home_ / "bin";
  std::filesystem::create_directories(bin);
  auto marker = home_ / "uname-ran";
  tolva::testing::WriteFile(bin / "uname", "#!/bin/sh\necho ran >>'" + marker.string() + "'\necho Linux\n");
  std::filesystem::permissions(bin / "uname", std::filesystem::perms::owner_all);
  sim_.AddFault({{"path", "/v1/rindle/sources"}, {"method", "GET"}, {"kind", "delay"}, {"delayMs", 1500}});

  tolva::testing::ProcessOptions opts;
  opts.env = sim_.ClientEnv();
  opts.env.emplace_back("HOME", home_.str());
  opts.env.emplace_back("TOLVA_UPDATE_URL", "");
  opts.env.emplace_back("PATH", bin.string() + ":" + std::getenv("PATH"));
  opts.unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
  opts.cwd = home_.str();
  auto started = std::chrono::steady_clock::now();
  auto r = tolva::testing::RunProcess({TOLVA_BIN, "remote", "list", "--repo"}, opts);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500)) << "the delay took effect";
  EXPECT_EQ(r.out, "acme/widgets\nacme/legacy-api\nocto-org/hello-world\n");
  EXPECT_FALSE(std::filesystem::exists(marker)) << tolva::testing::ReadFile(marker);
}

TEST_F(Startup, BrowserSignInWithoutItsServerLibrarySaysWhatFailed) {
  // The loopback receiver's HTTP library is opened only when a sign-in starts it; a broken copy
  // found first makes that fail, and only that.
  auto libs = home_ / "broken-libs";
  std::filesystem::create_directories(libs);
  tolva::testing::WriteFile(libs / "libcpp-httplib.so.0.11", "not a library\n");
  SignOut();

  tolva::testing::ProcessOptions opts;
  opts.env = sim_.ClientEnv();
  opts.env.emplace_back("HOME", home_.str());
  opts.env.emplace_back("TOLVA_UPDATE_URL", "");
  opts.env.emplace_back("LD_LIBRARY_PATH", libs.string());
  opts.unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
  opts.cwd = home_.str();
  auto version = tolva::testing::RunProcess({TOLVA_BIN, "version"}, opts);
  EXPECT_EQ(version.status, 0) << version.err;

  auto login = tolva::testing::RunProcess({TOLVA_BIN, "login"}, opts);
  EXPECT_EQ(login.status, 1);
  EXPECT_EQ(login.err, "Error: the browser sign-in needs the library libcpp-httplib.so.0.11, which could not be loaded: " +
                           (libs / "libcpp-httplib.so.0.11").string() +
                           ": file too short\nInstall the package that provides it (on Debian: libcpp-httplib0.11), or "
                           "sign in with: tolva login --no-launch-browser\n");
  EXPECT_FALSE(std::filesystem::exists(home_ / ".tolva/cache/oauth_creds.json"));
}
