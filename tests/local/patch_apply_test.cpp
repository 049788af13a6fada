#include "local/patch_apply.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "testing/fake_runner.h"

namespace tolva::local {
namespace {

using testing::FakeRunner;

const std::vector<std::string> kTopLevel = {"git", "--no-optional-locks", "rev-parse", "--show-toplevel"};
const std::vector<std::string> kNumstat = {"git", "--no-optional-locks", "apply", "--numstat", "-z"};
const std::vector<std::string> kCheck = {"git", "--no-optional-locks", "apply", "--check"};
constexpr std::string_view kPatch = "--- a/x.txt\n+++ b/x.txt\n@@ -1 +1 @@\n-a\n+b\n";

RepoNameFunc Named(std::string name) {
  return [name](const std::string&) { return name; };
}

TEST(ReviewPatch, SaysWhetherThePatchAppliesAndToWhichCheckout) {
  struct Case {
    const char* name;
    fs::CommandOutput topLevel, check;
    bool inCheckout, clean;
    std::string repo;
  } cases[] = {
      {"clean", FakeRunner::Ok("/src/app\n"), FakeRunner::Ok(), true, true, "acme/app"},
      {"refused", FakeRunner::Ok("/src/app\n"),
       FakeRunner::Failed(1, "error: patch failed: x.txt:1\nerror: x.txt: patch does not apply\n"), true, false, "acme/app"},
      {"no checkout", FakeRunner::Failed(128, "fatal: not a git repository\n"), {}, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunner runner;
    runner.On(kTopLevel, c.topLevel);
    if (c.inCheckout) {
      runner.On(kNumstat, FakeRunner::Ok(std::string("1\t1\tx.txt\0", 10)));
      runner.On(kCheck, c.check);
    }
    PatchReview review = ReviewPatch(base::Context(), "/src/app/sub", kPatch, runner, Named("acme/app"));
    EXPECT_EQ(review.inCheckout(), c.inCheckout);
    EXPECT_EQ(review.clean(), c.clean);
    EXPECT_EQ(review.repo, c.repo);
    if (c.inCheckout) {
      EXPECT_EQ(review.check.topLevel, "/src/app") << "checked at the top level, not in the subdirectory";
      ASSERT_EQ(review.check.files.size(), 1u);
      EXPECT_EQ(review.check.files[0].path, "x.txt");
    } else {
      EXPECT_EQ(runner.Calls().size(), 1u) << "nothing else runs outside a checkout";
    }
    if (!c.clean && c.inCheckout) {
      ASSERT_FALSE(review.check.rejections.empty());
      EXPECT_EQ(review.check.rejections[0].describe(), "x.txt (hunk at line 1): patch does not apply");
    }
  }
}

// The patch of a session goes only into a checkout of its repository (or a fork that kept the
// name), and only when the repository is connected; case does not matter on the code host.
TEST(CheckRepository, AllowsTheSessionsRepositoryAndItsForksOnly) {
  const std::vector<std::string> connected = {"acme/widgets", "acme/legacy-api"};
  struct Case {
    const char* session;
    const char* checkout;
    bool allowed;
  } cases[] = {
      {"acme/widgets", "acme/widgets", true},
      {"acme/widgets", "ACME/Widgets", true},
      {"acme/widgets", "someone/widgets", true},  // a fork that kept the name
      {"acme/legacy-api", "acme/widgets", false},
      {"acme/widgets", "unknown/unknown", false},
      {"", "acme/widgets", false},  // a session on no repository
      {"octo/widgets", "octo/widgets", false},  // not connected
      {"octo/widgets", "acme/widgets", false},
  };
  for (const auto& c : cases) {
    base::Status st = CheckRepository(c.session, c.checkout, connected);
    EXPECT_EQ(st.has_value(), c.allowed) << c.session << " into " << c.checkout;
  }
  base::Status refused = CheckRepository("acme/legacy-api", "acme/widgets", connected);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Repository mismatch: The session was created for 'acme/legacy-api', but you are in 'acme/widgets'.\n"
            "You must be in the same repository or a fork of it to apply patches.");
}

// A runner that answers every git call and notes whether the context it ran under had ended.
class ContextRecordingRunner final : public fs::ProcessRunner {
 public:
  fs::CommandOutput Run(const base::Context& ctx, const std::vector<std::string>& argv, const fs::RunOptions&) override {
    std::lock_guard lock(mu_);
    std::string line;
    for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
    calls_.push_back({line, ctx.done()});
    if (argv == kTopLevel) return FakeRunner::Ok(std::filesystem::temp_directory_path().string() + "\n");
    if (argv == kNumstat) return FakeRunner::Ok(std::string("1\t1\tx.txt\0", 10));
    return FakeRunner::Ok();
  }
  std::vector<std::pair<std::string, bool>> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, bool>> calls_;
};

// Naming the checkout through git is part of the review: ending the review's context ends it too.
TEST(ReviewPatch, NamesTheCheckoutUnderTheReviewsContext) {
  ContextRecordingRunner runner;
  base::Context ctx = base::Context::WithCancel(base::Context());
  ctx.cancel();
  ReviewPatch(ctx, "/src/app", kPatch, runner);
  auto calls = runner.calls();
  ASSERT_GT(calls.size(), 3u) << "the dry run, then git's questions about the checkout's name";
  for (const auto& [call, ended] : calls) {
    // The one-off lookup of the configured filter drivers runs under no context of its own
    // (fs::GitUtil makes it); every question git is asked about the checkout does.
    if (call.find(" config --name-only --get-regexp ") != std::string::npos) continue;
    EXPECT_TRUE(ended) << call << " ran under another context";
  }
}

}  // namespace
}  // namespace tolva::local
