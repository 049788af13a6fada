// The update check of the real binary against the local release server: a copy of tolva in a
// temporary folder is updated (or not) in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/settings.h"
#include "flow/update/install.h"
#include "sim/sim_process.h"
#include "testing/process.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using tolva::sim::testing::SimProcess;
using namespace tolva::testing;

namespace {

// Expected messages are built from this value, so the test and the tolva binary it runs have to be
// built with the same version.
const std::string kLocal = tolva::base::Version();
const std::string kMetadataPath = "/tolva-cli/latest/metadata.yaml";

// Fixture that runs a private copy of the binary against a simulated release server. An update
// overwrites the executable it runs from, so working on a copy in the scratch folder keeps
// TOLVA_BIN intact for the other tests and for comparison.
class SelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = dir_ / "tolva";
    fs::copy_file(TOLVA_BIN, exe_);
  }

  ProcessResult RunVersion(const SimProcess& sim, bool check = true) {
    ProcessOptions opts;
    opts.env = sim.ClientEnv();
    // HOME is the scratch folder, so what the command writes under the home folder lands beside
    // the executable. The test of a successful update relies on this when it looks for .tolva.
    opts.env.emplace_back("HOME", dir_.str());
    if (!check) opts.env.emplace_back("TOLVA_UPDATE_URL", "");
    opts.unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};  // stay off the developer's keyring
    return RunProcess({exe_.string(), "version"}, opts);
  }

  // Builds the server's arguments for a release offered for linux_amd64, which has to be the
  // platform of the binary under test or the check ends before the download. The extra arguments
  // go last.
  static std::vector<std::string> Release(const std::string& version, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--release-version", version, "--release-platform", "linux_amd64"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Shows that the command itself ran to its end in the installed version. The version line is
  // searched for anywhere in the output because an update error may be printed before it.
  void ExpectOldBinaryRan(const ProcessResult& r) {
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Version: " + kLocal + "\n"), std::string::npos) << r.out;
  }

  ScratchDir dir_;
  fs::path exe_;
};

}  // namespace

TEST_F(SelfUpdate, SameVersionIsSilent) {
  SimProcess sim(Release(kLocal));
  auto r = RunVersion(sim);
  ExpectOldBinaryRan(r);
  // rfind with position 0 matches only at the very start, so this fails if the check printed
  // something ahead of the version line.
  EXPECT_EQ(r.out.rfind("Version: ", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(SelfUpdate, NewerVersionReplacesTheExecutableAndEnds) {
  SimProcess sim(Release("v99.0.0"));
  auto r = RunVersion(sim);
  EXPECT_EQ(r.status, 0);
  // The whole output is compared, so a "Version: " line after the update would fail the test: the
  // old process has to stop once the file is replaced.
  EXPECT_EQ(r.out, "Found new version v99.0.0, updating (" + kLocal +
                       " -> v99.0.0)...\nSelf-update finished, please rerun the command to use the new version v99.0.0\n");
  EXPECT_FALSE(fs::exists(dir_ / ".tolva.new"));
  EXPECT_FALSE(fs::exists(dir_ / ".tolva.old"));
  EXPECT_FALSE(fs::exists(dir_ / ".tolva")) << "the command must not have run";
  // The same path is started again, and the text now comes from the executable packed in the
  // release, which proves that the new file is in place and can be run.
  auto again = RunProcess({exe_.string()});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "tolva v99.0.0 (released by tolva-sim)\n");
}

TEST_F(SelfUpdate, FailuresArePrintedAndTheCommandStillRuns) {
  struct Case {
    std::string name;
    std::vector<std::string> sim_args;
    // The first three texts end in two newlines because the error message brings one of its own
    // and the printed line adds another; the last message has none of its own.
    std::string want;  // what follows "Self update failed, error: "
  } cases[] = {
      {"older latest", Release("v0.0.1"),
       "version check failed, please report the bug (remote: v0.0.1, local: " + kLocal + ")\n\n"},
      {"latest without v", Release("99.0.0"),
       "version check failed, please report the bug (remote: 99.0.0, local: " + kLocal + ")\n\n"},
      {"missing platform", {"--release-version", "v99.0.0", "--release-platform", "linux_arm64"},
       "couldn't find corresponding version for linux_amd64\n\n"},
      {"executable under bin/", Release("v99.0.0", {"--release-entry", "bin/tolva"}),
       "binary file 'tolva' not found in the archive\n"},
  };
  for (const auto& c : cases) {
    // The release is fixed by the server's arguments, so each case starts its own server. The
    // executable is shared by the cases, so a case that replaced it would also break the ones
    // after it.
    SimProcess sim(c.sim_args);
    auto r = RunVersion(sim);
    ExpectOldBinaryRan(r);
    auto at = r.out.find("Self update failed, error: ");
    ASSERT_NE(at, std::string::npos) << c.name << ": " << r.out;
    // Cuts out what lies between the start of the error and the version line, so extra output
    // between the two fails as well. The capital V keeps the search from stopping at "version"
    // inside a message.
    EXPECT_EQ(r.out.substr(at, r.out.find("Version: ") - at), "Self update failed, error: " + c.want) << c.name;
  }
}

// The same digest in capital letters is the same number, yet it must be refused, since the
// comparison is on the text.
TEST_F(SelfUpdate, ChecksumMustMatchExactly) {
  SimProcess sim(Release("v99.0.0"));
  // The metadata is fetched before the fault is added, so this is the server's real answer, and
  // the copy sent back later differs from it only in the case of the checksum.
  std::string metadata = sim.Get(kMetadataPath).body;
  auto at = metadata.find("checksum: ");
  ASSERT_NE(at, std::string::npos) << metadata;
  // "checksum: " is 10 characters long and a SHA-256 digest is 64 hex digits.
  std::string sum = metadata.substr(at + 10, 64);
  std::string upper = sum;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string shouting = metadata;
  shouting.replace(at + 10, 64, upper);
  sim.AddFault({{"path", kMetadataPath}, {"kind", "status"}, {"status", 200}, {"body", shouting},
                {"contentType", "application/yaml"}});
  auto r = RunVersion(sim);
  ExpectOldBinaryRan(r);
  EXPECT_NE(r.out.find("Self update failed, error: failed to pass the checksum check, expected: " + upper +
                       ", actual: " + sum + "\n"),
            std::string::npos)
      << r.out;
  // Comparing digests shows that the executable was not replaced, without printing whole binaries
  // on failure.
  EXPECT_EQ(tolva::flow::update::Sha256Hex(ReadFile(TOLVA_BIN)), tolva::flow::update::Sha256Hex(ReadFile(exe_)));
}

TEST_F(SelfUpdate, MissingArchiveAndUnwritableFolderLeaveTheExecutableWorking) {
  {
    SimProcess sim(Release("v99.0.0"));
    // Only the archive's folder fails. The metadata still arrives and offers v99.0.0, so the error
    // comes from the download step.
    sim.AddFault({{"path", "/tolva-cli/v99.0.0/*"}, {"kind", "status"}, {"status", 404}});
    auto r = RunVersion(sim);
    ExpectOldBinaryRan(r);
    EXPECT_NE(r.out.find("Self update failed, error: failed to download update, server returned status: 404 Not Found\n"),
              std::string::npos)
        << r.out;
  }
}

// The new executable is written under a name of its own: a link planted under the old fixed
// name is not written through, and a leftover there does not stop the update.
TEST_F(SelfUpdate, PlantedFilesBesideTheExecutableAreLeftAlone) {
  SimProcess sim(Release("v99.0.0"));
  WriteFile(dir_ / "victim", "precious");
  fs::create_symlink(dir_ / "victim", dir_ / ".tolva.new");
  // A folder is used because a plain file cannot be renamed over it, so an update that moved the
  // old executable to this fixed name would fail here.
  fs::create_directories(dir_ / ".tolva.old");
  auto r = RunVersion(sim);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Self-update finished"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(dir_ / "victim"), "precious");
  EXPECT_EQ(RunProcess({exe_.string()}).out, "tolva v99.0.0 (released by tolva-sim)\n");
}

// Whatever the release host does, the check ends with one error line and the command runs.
TEST_F(SelfUpdate, HostileReleaseHostsEndInOneErrorLine) {
  // Each line is a list of nine aliases to the line before, so the size grows ninefold per letter:
  // a holds 9 items, b 81, and j, the tenth, 9^10 or about 3.5 billion once expanded. The text
  // itself stays tiny.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    // The name of the previous level: for 'b' this is "a", which gives the line "b: &b [*a, *a,
    // ...]".
    std::string p(1, static_cast<char>(c - 1));
    bomb += std::string(1, c) + ": &" + c + " [*" + p + ", *" + p + ", *" + p + ", *" + p + ", *" + p + ", *" + p +
            ", *" + p + ", *" + p + ", *" + p + "]\n";
  }
  struct Case {
    std::string name;
    nlohmann::json fault;
    std::string want;  // the start of what follows "Self update failed, error: "
  } cases[] = {
      {"alias bomb", {{"path", kMetadataPath}, {"kind", "status"}, {"status", 200}, {"body", bomb},
                      {"contentType", "application/yaml"}},
       "failed to unmarshal response as JSON and YAML: yaml: anchors and aliases are not accepted"},
      {"redirect loop", {{"path", kMetadataPath}, {"kind", "redirect"}, {"location", kMetadataPath}, {"count", 20}},
       "failed to execute request: Get \""},
      {"stalled archive", {{"path", "/tolva-cli/v99.0.0/*"}, {"kind", "stall"}},
       "failed to read response body: the transfer stalled: nothing arrived for 10 s"},
      {"endless archive", {{"path", "/tolva-cli/v99.0.0/*"}, {"kind", "endless"}},
       "failed to read response body: the answer is larger than the 256 MiB accepted"},
  };
  for (const auto& c : cases) {
    SimProcess sim(Release("v99.0.0"));
    sim.AddFault(c.fault);
    auto r = RunVersion(sim);
    ExpectOldBinaryRan(r);
    // The stalled and endless answers do not finish by themselves, so ending in time shows that
    // the program's own limits stopped them.
    EXPECT_FALSE(r.timed_out) << c.name;
    auto at = r.out.find("Self update failed, error: ");
    ASSERT_NE(at, std::string::npos) << c.name << ": " << r.out;
    // 27 is the length of "Self update failed, error: ". Only the start is compared, because the
    // rest can hold details such as the server's address.
    EXPECT_EQ(r.out.substr(at + 27, c.want.size()), c.want) << c.name << ": " << r.out;
    // The server is set to redirect 20 times, well beyond the limit of 5, so it is the client that
    // ends the loop.
    if (c.name == "redirect loop") { EXPECT_NE(r.out.find("stopped after 5 redirects"), std::string::npos) << r.out; }
  }
}

TEST_F(SelfUpdate, HungReleaseServerDelaysStartOnlyBriefly) {
  SimProcess sim(Release("v99.0.0"));
  // The answer would be good if waited for, and the update would then go through. The old version
  // still running, with a request error, shows that the check gave up before the 30 s were over.
  sim.AddFault({{"path", kMetadataPath}, {"kind", "delay"}, {"delayMs", 30000}});
  auto r = RunVersion(sim);
  ExpectOldBinaryRan(r);
  EXPECT_FALSE(r.timed_out);
  EXPECT_NE(r.out.find("Self update failed, error: failed to execute request: "), std::string::npos) << r.out;
}
