// The store: sessions and grants, and the state file written atomically.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "sim/state.h"
#include "sim/wire.h"

namespace tolva::sim {
namespace {

namespace fs = std::filesystem;

// Owns a temporary directory. The tests declare it before their Store, so it is destroyed after
// the Store.
struct Dir {
  fs::path path;
  Dir() {
    std::string t = (fs::temp_directory_path() / "tolva-store-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~Dir() { fs::remove_all(path); }
};

// Builds a task whose single step becomes visible 10 s after creation and carries both a patch and
// the completion mark.
Task MakeTask(const std::string& id, const std::string& user, TimePoint created) {
  Task t;
  t.id = id;
  t.user = user;
  t.title = "t" + id;
  t.createdAt = created;
  Step s;
  s.id = "s" + id;
  s.visibleAt = created + std::chrono::seconds(10);
  s.agentActivity = {{"taskCompleted", {{"commit", {{"patch", {{"unidiff", "diff --git a/x b/x\n"}}}}}}}};
  s.status = "COMPLETED";
  t.steps.push_back(s);
  return t;
}

TEST(SimStore, RoundTripThroughTheStateFile) {
  Dir dir;
  std::string path = (dir.path / "state.json").string();
  // The trip through epoch milliseconds drops finer digits from the clock value.
  auto now = FromEpochMs(ToEpochMs(Clock::now()));
  {
    Store s(path);
    // Load has three outcomes: false when there is no file yet, true when one was read, and an
    // error for a damaged one.
    ASSERT_EQ(s.Load().value(), false);
    s.PutTask(MakeTask("1", "demo", now));
    s.PutTask(MakeTask("2", "demo", now + std::chrono::seconds(1)));
    s.PutTask(MakeTask("3", "other", now));
    s.PutAccessToken("secret-access", {"demo", "scope", now + std::chrono::hours(1)});
    s.PutRefreshToken("secret-refresh", {"demo", "scope", "client"});
    ASSERT_TRUE(s.Save());
  }
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Both tokens begin with this prefix, so one search covers them.
  EXPECT_EQ(text.find("secret-"), std::string::npos);
  // The temporary file carries the process id in its name and must be gone after a successful
  // save.
  EXPECT_FALSE(fs::exists(path + ".tmp." + std::to_string(getpid())));

  Store s(path);
  ASSERT_EQ(s.Load().value(), true);
  auto list = s.ListTasks("demo");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "2");  // newest first
  EXPECT_EQ(list[1].steps.at(0).agentActivity, MakeTask("1", "demo", now).steps[0].agentActivity);
  EXPECT_EQ(s.FindAccessToken("secret-access")->user, "demo");
  EXPECT_EQ(s.FindRefreshToken("secret-refresh")->clientId, "client");
  EXPECT_FALSE(s.FindAccessToken("other"));
  // The refusal must also leave the task in place, which the successful delete by its owner then
  // proves.
  EXPECT_FALSE(s.DeleteTask("demo", "3"));  // another account's session
  EXPECT_TRUE(s.DeleteTask("other", "3"));
}

TEST(SimStore, DamagedStateFileIsAnError) {
  Dir dir;
  std::string path = (dir.path / "state.json").string();
  // In turn: JSON that is cut off, an unsupported version number, and a task whose id is a number
  // where a string is expected.
  for (const char* text : {"{", R"({"version": 99})", R"({"version": 1, "tasks": [{"id": 1}]})"}) {
    std::ofstream(path) << text;
    Store s(path);
    auto r = s.Load();
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().message().find("move it away"), std::string::npos);
  }
}

TEST(SimStore, CodesAreSingleUse) {
  Store s("");
  // The code expires a minute from now, so the second refusal is due to reuse and not to age.
  s.PutCode("c", {"demo", "client", "http://127.0.0.1/cb", "scope", "", "", Clock::now() + std::chrono::minutes(1)});
  EXPECT_TRUE(s.TakeCode("c"));
  EXPECT_FALSE(s.TakeCode("c"));
}

TEST(SimView, StatusFollowsVisibleSteps) {
  auto t0 = Clock::now();
  Task t = MakeTask("1", "demo", t0);
  EXPECT_EQ(ViewAt(t, t0).status, "QUEUED");
  EXPECT_TRUE(ViewAt(t, t0).steps.empty());
  // At 11 s the step, due at 10 s, is visible. The completion time is the step's own time, not the
  // moment of viewing.
  auto later = ViewAt(t, t0 + std::chrono::seconds(11));
  EXPECT_EQ(later.status, "COMPLETED");
  ASSERT_TRUE(later.completedAt);
  EXPECT_EQ(FormatTime(*later.completedAt), FormatTime(t0 + std::chrono::seconds(10)));
  TimePoint parsed;
  ASSERT_TRUE(ParseTime(FormatTime(t0), parsed));
  // Comparing the texts leaves out any digits that the text form does not carry.
  EXPECT_EQ(FormatTime(parsed), FormatTime(t0));
}

}  // namespace
}  // namespace tolva::sim
