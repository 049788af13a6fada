// The viewer's options come from its owner: the session table opens "show diff" with the options
// the interface gave it, and the viewer's keys still toggle them.
#include <gtest/gtest.h>

#include "testing/fake_http.h"
#include "testing/headless.h"
#include "tui/attr_testing.h"
#include "tui/main_model.h"

namespace tolva::tui {
namespace {

using tolva::testing::FakeHttpClient;
using tolva::testing::Headless;

// One completed task is enough: it gives the table the single row that the enter keys open.
const char* kOneSession =
    R"({"tasks":[{"id":"1111","title":"t","description":"Fix the parser","sourceId":"github/acme/api","taskStatus":"COMPLETED"}]})";
const char* kEditedLine = R"({"activitySteps":[{"id":"s1","agentActivity":{"taskCompleted":{"commit":{"patch":{"unidiff":)"
                          R"("--- a/x.txt\n+++ b/x.txt\n@@ -1,2 +1,2 @@\n keep\n-old\n+new\n"}}}}}]})";

// The viewer's line that shows the deleted line, from the table's screen.
std::string DeletedRow(Headless& screen) {
  std::string view = screen.View();
  size_t at = view.find("   2- old");
  if (at == std::string::npos) return "";
  // If the row is the screen's first, rfind gives npos and npos + 1 wraps to 0, the right start.
  // If it is the last, end is npos and substr takes the rest.
  size_t begin = view.rfind('\n', at) + 1, end = view.find('\n', at);
  return view.substr(begin, end - begin);
}

TEST(ViewerOptions, TheTableOpensTheViewerWithTheOptionsItWasGiven) {
  for (bool aligned : {false, true}) {
    SCOPED_TRACE(aligned);
    SharedAttr attr = ScreenTestAttr();
    auto http = std::make_shared<FakeHttpClient>();
    attr.RequestConfig.Client = http;
    http->On("GET", "/tasks", 200, kOneSession, true);
    http->On("GET", "/activities", 200, kEditedLine, true);
    auto model = InitialModel(false, attr, taskTableDeps{.viewerOptions = {.Words = false, .Aligned = aligned}});
    {
      Headless screen(*model);
      screen.Init();
      screen.Resize(100, 24);
      screen.Send(fetchTasksMsg{});
      screen.Keys("enter", "enter", "enter");
      ASSERT_EQ(model->taskTable()->stage, taskTableShowDiff) << screen.View();
      const DiffViewOptions& options = model->taskTable()->sideBySideDiffView.options();
      EXPECT_EQ(options.Aligned, aligned);
      EXPECT_FALSE(options.Words);
      std::string row = DeletedRow(screen);
      ASSERT_FALSE(row.empty()) << screen.View();
      EXPECT_EQ(row.find("   2+ new") != std::string::npos, aligned) << row;
      // The two passes thus cover both directions of the toggle, off to on and on to off.
      screen.Key("a");
      EXPECT_EQ(DeletedRow(screen).find("   2+ new") != std::string::npos, !aligned) << "a toggles what was given";
    }
    ClearSharedAttr();
  }
}

}  // namespace
}  // namespace tolva::tui
