// The agent's words in the conversation, run for real in tmux: whatever the agent writes, spelled
// as raw escapes or as Markdown character references, cannot retitle the window or otherwise
// drive the user's terminal.
#include <filesystem>
#include <fstream>

#include "interface_fixture.h"

using namespace tolva::e2e;

namespace {

class AgentText : public Interface {};

TEST_F(AgentText, MessagesAndSearchSummariesCannotDriveTheTerminal) {
  std::filesystem::path checkout = home_ / "scratch";
  std::filesystem::create_directories(checkout);
  Git({"init", "-q"}, checkout.string());
  const std::string raw = "\x1b]0;raw-title\x07\x1b[>4;2m";
  const std::string spelled = "&#27;]0;spelled-title&#7;&#x1b;[31m";
  nlohmann::json message = {{"agentMessaged", {{"text", "Evil " + raw + spelled + "message-marker"}}}};
  nlohmann::json search = {{"halvicSearched", {{"query", "q"}, {"summary", "Evil " + raw + "summary-marker"}}}};
  nlohmann::json replies = nlohmann::json::array({nlohmann::json::array({message, search})});
  auto queued = sim_.Post("/_sim/conversation", nlohmann::json{{"replies", replies}}.dump(), "application/json");
  ASSERT_EQ(queued.status, 200) << queued.body;

  Start("--hybrid", checkout.string());
  ASSERT_TRUE(Shows("What's on your mind?"));
  std::string before = tmux_->Format("#{pane_title}");
  tmux_->Literal("hello");
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Shows("message-marker"));
  ASSERT_TRUE(Shows("summary-marker"));
  EXPECT_TRUE(Shows("Evil message-marker"));
  EXPECT_EQ(tmux_->Format("#{pane_title}"), before);
  tmux_->Keys({"C-c"});
  tmux_->Keys({"C-c"});
  EXPECT_TRUE(Shows("exit=0"));
}

}  // namespace
