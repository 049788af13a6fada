// A new session from inside the full-screen interface, in a checkout of a connected repository:
// the palette lists and narrows the commands, "/new" goes straight to the description with the
// checkout's repository, confirming creates the session on the service with the checkout's
// local changes and shows its link, and a key brings back the table, which lists it.
#include <filesystem>
#include <fstream>
#include <thread>

#include "interface_fixture.h"

using namespace tolva::e2e;
namespace fs = std::filesystem;

namespace {

class NewSession : public Interface {};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST_F(NewSession, FromTheCheckoutToTheLinkAndBackToTheTable) {
  fs::path checkout = Clone("acme/widgets", "widgets");
  std::ofstream(checkout / "README.md", std::ios::app) << "uncommitted line\n";
  Start("", checkout.string());
  ASSERT_TRUE(Shows("Add a spinner to the loading"));

  tmux_->Literal("/");
  ASSERT_TRUE(Shows("Available commands"));
  for (const char* title : {"/new", "/login", "/logout", "/lucky", "/tolva"}) EXPECT_TRUE(Shows(title));

  tmux_->Literal("ne");
  EXPECT_TRUE(tmux_->WaitFor([](const std::string& s) {
    return Contains(s, "> /new") && !Contains(s, "/lucky") && !Contains(s, "/tolva");
  })) << tmux_->Screen();

  tmux_->Literal("w");
  tmux_->Keys({"Enter"});
  // The list shows first; the checkout's repository is chosen as soon as git has named it.
  ASSERT_TRUE(Shows("enter: create the session | esc: go back"));
  std::string screen = tmux_->Screen();
  EXPECT_TRUE(Contains(screen, " acme/widgets\n")) << screen;
  EXPECT_FALSE(Contains(screen, "Available repos")) << "the checkout's repository is chosen without a key\n" << screen;
  EXPECT_TRUE(Contains(screen, "Note: Your unpushed commits and uncommitted changes will be sent to Tolva")) << screen;

  tmux_->Literal("Write a changelog entry");
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Shows("Create a new remote session based on the description and selected repo?"));
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Shows("Press any key to go back to the session table"));

  std::string id = TaskId("Write a changelog entry");
  ASSERT_FALSE(id.empty());
  for (auto& t : Tasks()) {
    if (t["id"] == id) { EXPECT_EQ(t.value("sourceId", ""), "github/acme/widgets"); }
  }
  EXPECT_TRUE(Shows("Session created: " + sim_.BaseUrl() + "/session/" + id));
  auto sent = sim_.Get("/_sim/requests?method=POST&path=/v1/rindle/tasks&limit=1", {});
  auto commits = sent.Json()["requests"][0]["json"]["localCommits"];
  ASSERT_EQ(commits.size(), 1u) << sent.body;
  EXPECT_EQ(commits[0]["commitId"], "tempDiff");
  EXPECT_TRUE(Contains(commits[0]["patch"]["unidiff"].get<std::string>(), "+uncommitted line"));

  tmux_->Literal("x");
  ASSERT_TRUE(Shows("enter: select session"));
  EXPECT_TRUE(Shows("Write a changelog entry")) << "the table lists the new session";

  tmux_->Keys({"C-c"});
  ASSERT_TRUE(Shows("exit=0"));
  EXPECT_TRUE(Shows("MODES: isig icanon echo"));
}

// A slow create request can be given up: esc goes back to the description, and the service
// makes no session of it.
TEST_F(NewSession, EscWhileCreatingGivesUpTheRequest) {
  sim_.AddFault({{"path", "/v1/rindle/tasks"}, {"method", "POST"}, {"kind", "delay"}, {"delayMs", 4000}});
  Start();
  ASSERT_TRUE(Shows("Add a spinner to the loading"));
  tmux_->Literal("/new");
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Shows("Available repos"));
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Shows("What do you want Tolva to work on?"));
  tmux_->Literal("A session never made");
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Shows("Create a new remote session based on the description and selected repo?"));
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(Shows("Creating the session"));
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("enter: create the session | esc: go back"));
  EXPECT_TRUE(Shows("A session never made")) << "the description stays";
  std::this_thread::sleep_for(std::chrono::seconds(5));
  for (auto& t : Tasks()) EXPECT_FALSE(Contains(t.value("description", ""), "A session never made")) << "no session was made";
  EXPECT_FALSE(Contains(tmux_->Screen(), "Session created")) << tmux_->Screen();
  // One esc at a time: two in one write read as a single alt+esc.
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("Available repos"));
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("enter: select session"));
  tmux_->Keys({"C-c"});
  EXPECT_TRUE(Shows("exit=0"));
}
