#include "local/patch_apply.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tolva::local
