// The session table at the sizes people use, in a real terminal against the local service: the
// cursor starts on the first session and pages to the ends with a k-of-N count, the options
// screen names the session whole, and the waits for the listing and the patch show what loads,
// ignore a repeated key and stop on esc.
#include <fmt/format.h>

#include <thread>

#include "interface_fixture.h"

using namespace tolva::e2e;

namespace {

// Each test runs once per terminal size. The tests slow the service down with delay faults so that
// the waiting screens stay up long enough to be seen and to receive keys.
class Layout : public Interface, public ::testing::WithParamInterface<TermSize> {
 protected:
  // Posts straight to the service with the fixture's token, without running the program. A failed
  // assertion leaves only this helper, not the test that called it.
  void AddSessions(int n) {
    for (int i = 1; i <= n; ++i) {
      nlohmann::json req = {{"description", fmt::format("layout session {}", i)}, {"sourceId", "github/acme/widgets"}};
      auto res = sim_.Post("/v1/rindle/tasks", req.dump(), "application/json", {{"Authorization", "Bearer " + token_}});
      ASSERT_EQ(res.status, 200) << res.body;
    }
  }

  // Counts GET requests alone, so the POSTs that AddSessions sends to the same path do not add to
  // the number.
  size_t Requests(const std::string& path) { return sim_.Requests(path, "GET").size(); }
};

}  // namespace

TEST_P(Layout, TheCursorStartsOnTheFirstSessionAndEveryWaitShowsWhatLoads) {
  AddSessions(40);
  auto tasks = Tasks();
  ASSERT_GT(tasks.size(), 40u);
  // With 41 sessions this is " of 41 ", and the first position reads " 1 of 41 ". The space before
  // the 1 keeps 11 or 21 from matching.
  std::string all = fmt::format(" of {} ", tasks.size());
  // The delay must be in place before the program starts, or its first listing could finish before
  // the waiting text is seen.
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "GET"}, {"kind", "delay"}, {"delayMs", 2500}});
  StartAt(GetParam());
  ASSERT_TRUE(Shows("Fetching sessions... Please wait  (esc to cancel)"));
  tmux_->Keys({"C-r"});
  // An ignored key leaves no mark on the screen to wait for, hence a fixed pause. 300 ms is well
  // inside the 2500 ms delay, so a second listing would be counted while the first is still
  // pending.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Requests("/v1/rindle/tasks"), 1u) << "ctrl+r while the sessions load lists them once";
  ASSERT_TRUE(Shows(" 1" + all));

  tmux_->Keys({"End"});
  EXPECT_TRUE(Shows(fmt::format(" {}", tasks.size()) + all));
  tmux_->Keys({"Home", "Enter"});
  // The newest session heads the list; the options screen names it whole.
  std::string first = tasks[0]["id"].get<std::string>();
  ASSERT_TRUE(Shows("Session ID: " + first));
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Shows("patch diff"));

  std::string activities = "/v1/rindle/tasks/" + first + "/activities";
  // 4000 ms outlasts the 300 ms pause below, so both the second enter and the esc arrive while the
  // patch is still being fetched.
  sim_.AddFault({{"path", activities}, {"method", "GET"}, {"kind", "delay"}, {"delayMs", 4000}, {"remaining", 2}});
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Shows("Fetching the patch... Please wait  (esc to cancel)"));
  tmux_->Keys({"Enter"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("task:open"));
  // tmux reports 0 while the pane is on its normal screen, so giving up the fetch has not left the
  // diff viewer open.
  EXPECT_TRUE(tmux_->WaitForFormat("#{alternate_on}", "0"));
  EXPECT_EQ(Requests(activities), 1u) << "the second enter fetched nothing";
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("enter: select session"));
  tmux_->Keys({"C-c"});
  EXPECT_TRUE(Shows("exit=0"));
}

TEST_P(Layout, EscDuringTheFirstListingNeverCallsTheTableEmpty) {
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "GET"}, {"kind", "delay"}, {"delayMs", 4000}});
  StartAt(GetParam());
  ASSERT_TRUE(Shows("Fetching sessions... Please wait  (esc to cancel)"));
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("The sessions are not loaded. Press ctrl+r to load them."));
  // Read only after the "not loaded" text has appeared, since an earlier snapshot would lack the
  // wrong message for the wrong reason.
  EXPECT_EQ(tmux_->Screen().find("The task table is empty"), std::string::npos);
  tmux_->Keys({"C-r"});
  EXPECT_TRUE(Shows("# acme/widgets"));
  tmux_->Keys({"C-c"});
  EXPECT_TRUE(Shows("exit=0"));
}

TEST_P(Layout, TheNewSessionViewKeepsItsHeadingAndCursorOnScreen) {
  StartAt(GetParam());
  ASSERT_TRUE(Shows("# acme/widgets"));
  tmux_->Literal("/new");
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Shows("Available repos"));
  std::string screen;
  EXPECT_TRUE(tmux_->WaitFor([](const std::string& s) { return s.find("Choose a repo") != std::string::npos; }, &screen)) << screen;
  // One fresh snapshot serves the three checks below, so they all judge the same frame.
  screen = tmux_->Screen();
  EXPECT_NE(screen.find("Repo"), std::string::npos) << screen;
  EXPECT_NE(screen.find("> "), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Type the task description"), std::string::npos) << screen;
  tmux_->Keys({"Escape"});
  EXPECT_TRUE(Shows("enter: select session"));
  tmux_->Keys({"C-c"});
  EXPECT_TRUE(Shows("exit=0"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Layout, ::testing::Values(TermSize{80, 24}, TermSize{200, 60}), SizeName);
