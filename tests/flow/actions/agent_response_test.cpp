/*
 * Checks how a list of activity steps becomes one reply: the text to speak, the plan, and the
 * actions to run. Small builders wrap a record in a step; activityStepsToAgentResponse, or
 * ToAgentResponse for a whole listing, turns the steps into the reply, and Types reduces its
 * actions to their names so that kind and order compare in one go. Text and plan keep the latest
 * record, while the actions of successive steps are appended. A request with a NUL byte in a path
 * or command comes back as one refusing action in place of its own.
 */
#include "flow/actions/agent_response.h"

#include <gtest/gtest.h>

#include "flow/actions/file_actions.h"

namespace flow = tolva::flow;
namespace actions = tolva::flow::actions;

namespace {

flow::ActivityStep Agent(flow::AgentActivity act) { return flow::ActivityStep{.AgentActivity = std::move(act)}; }
flow::ActivityStep Message(std::string text) { return Agent({.AgentMessaged = flow::AgentMessaged{std::move(text)}}); }
flow::ActivityStep PlanStep(std::optional<flow::Plan> plan) { return Agent({.PlanGenerated = flow::PlanGenerated{plan}}); }

flow::Plan OneStepPlan(std::string id) { return flow::Plan{{flow::PlanStep{.StepID = std::move(id), .Description = "do it"}}}; }

std::vector<std::string> Types(const actions::AgentResponse& r) {
  std::vector<std::string> out;
  for (const auto& a : r.Actions) out.push_back(a->ActionType());
  return out;
}

}  // namespace

TEST(AgentResponse, LatestMessageAndPlanWinAndActionsKeepStepOrder) {
  flow::LocalExecutionRequested req{.ReadFiles = flow::ReadFilesAction{{"a.txt"}},
                                    .RunShell = flow::RunShellAction{.Command = "ls"}};
  // The plan from the second step survives the two later ones, since they hold no plan record,
  // while message B replaces A.
  auto r = actions::activityStepsToAgentResponse(
      {Message("A"), PlanStep(OneStepPlan("p1")), Agent({.LocalExecutionRequested = req}), Message("B")});
  EXPECT_EQ(r.Speak, "B");
  ASSERT_TRUE(r.Plan.has_value());
  EXPECT_EQ(r.Plan->Steps.at(0).StepID, "p1");
  EXPECT_EQ(Types(r), (std::vector<std::string>{"read_file_action", "run_shell_action"}));
}

TEST(AgentResponse, AllSixLocalActionsComeInFixedOrderThenTheSearch) {
  flow::LocalExecutionRequested req{
      .ReadFiles = flow::ReadFilesAction{{"a"}},
      .WriteFile = flow::WriteFileAction{"b", "x"},
      .ModifyFile = flow::ModifyFileAction{"c", {}},
      .RunShell = flow::RunShellAction{"ls", 0},
      .CreateImage = flow::CreateImageAction{"cat", "d.png", ""},
      .LocalSearch = flow::LocalSearchAction{".", "x", 0},
  };
  // The search record comes first in the message; it still follows the local actions.
  auto r = actions::activityStepsToAgentResponse(
      {Agent({.HalvicSearched = flow::HalvicSearched{"weather", "sunny"}, .LocalExecutionRequested = req})});
  EXPECT_EQ(Types(r), (std::vector<std::string>{"read_file_action", "create_file_action", "modify_file_action",
                                                "run_shell_action", "create_image_action", "grep_search_action",
                                                "realtime_knowledge_action"}));
  auto* knowledge = dynamic_cast<actions::RealtimeKnowledgeAction*>(r.Actions.back().get());
  ASSERT_NE(knowledge, nullptr);
  EXPECT_EQ(knowledge->Query, "weather");
  EXPECT_EQ(knowledge->Result, "sunny");
  // Index 1 relies on the order checked above; the null check has to come before the pointer's
  // first use.
  auto* write = dynamic_cast<actions::WriteFileAction*>(r.Actions[1].get());
  ASSERT_NE(write, nullptr);
  EXPECT_EQ(write->Path, "b");
  EXPECT_EQ(write->Content, "x");
}

TEST(AgentResponse, LaterEmptyMessageAndAbsentPlanStillOverwrite) {
  // The last step does hold a plan record, only without a plan in it. That clears "p", whereas a
  // step with no such record would leave it; the empty message likewise replaces "first".
  auto r = actions::activityStepsToAgentResponse({Message("first"), PlanStep(OneStepPlan("p")), Message(""), PlanStep(std::nullopt)});
  EXPECT_EQ(r.Speak, "");
  EXPECT_FALSE(r.Plan.has_value());
}

TEST(AgentResponse, StepsWithoutAgentActivityAndOtherRecordsContributeNothing) {
  flow::ActivityStep user{.UserActivity = flow::UserActivity{.FeedbackGiven = flow::FeedbackGiven{"hi"}}};
  flow::ActivityStep other = Agent({.PlanStepProgressUpdated = flow::PlanStepProgressUpdated{},
                                    .TaskCompleted = flow::TaskCompleted{},
                                    .TaskFailed = flow::TaskFailed{"boom"}});
  for (const auto& steps : std::vector<std::vector<flow::ActivityStep>>{{}, {user}, {other, user}}) {
    auto r = actions::activityStepsToAgentResponse(steps);
    EXPECT_EQ(r.Speak, "");
    EXPECT_TRUE(r.Actions.empty());
    EXPECT_FALSE(r.Plan.has_value());
  }
}

TEST(AgentResponse, SameRequestTwiceGivesTwoActions) {
  flow::LocalExecutionRequested req{.RunShell = flow::RunShellAction{"ls", 0}};
  flow::ListActivitiesResponse resp{.ActivitySteps = {Agent({.LocalExecutionRequested = req}),
                                                      Agent({.LocalExecutionRequested = req})}};
  auto r = actions::ToAgentResponse(resp);
  EXPECT_EQ(Types(r), (std::vector<std::string>{"run_shell_action", "run_shell_action"}));
  // Compares pointers, not contents: the two steps must not share one action object.
  EXPECT_NE(r.Actions[0], r.Actions[1]);
}

// A NUL byte cuts a path or a command short where it is used: such a request is refused as a
// whole, shown to the user with the byte made visible, and the agent is told why.
TEST(AgentResponse, APathOrCommandWithANulByteIsRefusedNotRun) {
  // The length is 4 for "evil", 1 for the NUL and 4 for ".txt". Without it the string would end at
  // the NUL and the cases would test a plain "evil".
  const std::string nul("evil\0.txt", 9);
  struct Case {
    const char* name;
    flow::LocalExecutionRequested req;
  } cases[] = {
      {"write", {.WriteFile = flow::WriteFileAction{nul, "x"}}},
      {"read", {.ReadFiles = flow::ReadFilesAction{{"ok.txt", nul}}}},
      {"modify", {.ModifyFile = flow::ModifyFileAction{nul, {}}}},
      {"shell", {.RunShell = flow::RunShellAction{"ls " + nul, 0}}},
      {"image", {.CreateImage = flow::CreateImageAction{"cat", nul, ""}}},
      {"search", {.LocalSearch = flow::LocalSearchAction{nul, "x", 0}}},
      {"write beside a clean shell", {.WriteFile = flow::WriteFileAction{nul, "x"}, .RunShell = flow::RunShellAction{"ls", 0}}},
  };
  for (const auto& c : cases) {
    auto r = actions::activityStepsToAgentResponse({Agent({.LocalExecutionRequested = c.req})});
    // One entry is expected even where a clean shell command stands beside the bad path: "ls" is
    // dropped together with the write, so half a request is not carried out.
    ASSERT_EQ(Types(r), std::vector<std::string>{"refused_action"}) << c.name;
    const auto& refused = *r.Actions[0];
    // No approval is asked for, since executing this action does nothing but report.
    EXPECT_FALSE(refused.NeedConfirmation()) << c.name;
    std::string preview = refused.RenderExecutePreview(tolva::theme::DarkTheme(), 200);
    // The byte is shown as the visible symbol ␀, and the raw one must be gone from the preview.
    // The width of 200 leaves room so that wrapping does not split the words looked for.
    EXPECT_NE(preview.find("evil␀.txt"), std::string::npos) << c.name << ": " << preview;
    EXPECT_NE(preview.find("nothing was done"), std::string::npos) << preview;
    EXPECT_EQ(preview.find('\0'), std::string::npos) << c.name;
    auto writer = r.Actions[0]->Execute(tolva::base::Context(), std::chrono::seconds(1));
    ASSERT_TRUE(writer->Read().Done);
    EXPECT_NE(refused.GetExecutionResultForModel().find("refused"), std::string::npos) << c.name;
  }
}
