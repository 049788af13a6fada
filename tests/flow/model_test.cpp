/*
 * Table-driven checks of a task's value types: how a status identifier turns into display text,
 * how a repository name is cut from a source id, and how a plan is rendered, judged complete and
 * compared. The tests share no state and send no requests. The plan tests build their steps
 * through one small helper, so a case spells out just the fields it is about.
 */
#include <gtest/gtest.h>

#include "flow/task.h"

namespace tolva::flow {
namespace {

// Each underscore becomes one space, so a double, leading or trailing one stays visible as spaces.
// Words are then capitalised beyond ASCII too, and a byte that is not valid UTF-8 becomes U+FFFD.
TEST(TaskStatusTest, DisplayText) {
  struct Case {
    std::string value, want;
  } cases[] = {
      {"", ""},
      {"IN_PROGRESS", "In Progress"},
      {"COMPLETED", "Completed"},
      {"AWAITING__USER", "Awaiting  User"},
      {"_LEADING", " Leading"},
      {"TRAILING_", "Trailing "},
      {"mixed_CaSe", "Mixed Case"},
      {"ÉTAT_ÜBER", "État Über"},
      {"ǆ_X", "Ǆ X"},
      {"ßIG", "ßig"},
      {"A_\xff", "A \xef\xbf\xbd"},
      // The service's identifier is drawn as it is: nothing in it reaches the terminal as a command.
      {"\x1b[31mIN_PROGRESS\x1b[0m", "In Progress"},
      {"DONE\x1b]0;x\x07", "Done"},
      {"\x1b[>4;2mQUEUED", "Queued"},
      {"A\r_\xc2\x9b" "2J", "A 2j"},
  };
  for (const auto& c : cases) EXPECT_EQ(TaskStatus{c.value}.String(), c.want) << c.value;
}

TEST(TaskTest, RepoFullName) {
  struct Case {
    std::string source, want;
  } cases[] = {
      {"github/acme/tool", "acme/tool"},
      {"github/", ""},
      {"github", "github"},
      {"gitlab/acme/tool", "gitlab/acme/tool"},
      {"GitHub/acme/tool", "GitHub/acme/tool"},
      {"", ""},
  };
  for (const auto& c : cases) {
    Task t;
    t.SourceID = c.source;
    EXPECT_EQ(t.RepoFullName(), c.want) << c.source;
  }
}

// The argument order differs from the field order: the dependency is second in the struct but last
// here, so that most callers can leave it out.
PlanStep Step(std::string id, std::string desc, std::string status, std::string dep = "") {
  return PlanStep{std::move(id), std::move(dep), std::move(desc), "", std::move(status)};
}

TEST(PlanTest, RendersMarksPerStatus) {
  Plan plan{{Step("1", "read code", kPlanStepStatusCompleted), Step("2", "write tests", kPlanStepStatusActive),
             Step("3", "ship", "INTERACTIVE_PLAN_STEP_STATUS_PENDING")}};
  EXPECT_EQ(plan.String(), "## Next steps:\n[x] read code\n[/] write tests\n[ ] ship\n");
  EXPECT_EQ(Plan{}.String(), "## Next steps:\n");
}

// A plan without steps counts as completed, and the status must match the constant exactly, letter
// case included.
TEST(PlanTest, CompletedNeedsEveryStep) {
  EXPECT_TRUE(Plan{}.Completed());
  EXPECT_TRUE((Plan{{Step("1", "a", kPlanStepStatusCompleted)}}.Completed()));
  // The extra parentheses keep the comma between the two steps from splitting the macro's
  // argument.
  EXPECT_FALSE((Plan{{Step("1", "a", kPlanStepStatusCompleted), Step("2", "b", kPlanStepStatusActive)}}.Completed()));
  EXPECT_FALSE((Plan{{Step("1", "a", "interactive_plan_step_status_completed")}}.Completed()));
}

TEST(PlanTest, EqualityIgnoresProgressOnly) {
  // The first step has a dependency so that clearing it in the table below is a real change.
  Plan base{{Step("1", "a", kPlanStepStatusActive, "0"), Step("2", "b", "")}};
  Plan progressed{{Step("1", "a", kPlanStepStatusCompleted, "0"), Step("2", "b", kPlanStepStatusActive)}};
  progressed.Steps[0].Complexity = "HIGH";
  EXPECT_TRUE(base.IsEqual(&progressed));
  EXPECT_FALSE(base.IsEqual(nullptr));
  EXPECT_FALSE(base.IsEqual(std::optional<Plan>()));
  EXPECT_TRUE(Plan{}.IsEqual(std::optional<Plan>(Plan{})));

  struct Case {
    const char* name;
    void (*change)(Plan&);
  } cases[] = {
      {"id", [](Plan& p) { p.Steps[1].StepID = "3"; }},
      {"description case", [](Plan& p) { p.Steps[0].Description = "A"; }},
      {"dependency", [](Plan& p) { p.Steps[0].DependentStepID = ""; }},
      {"length", [](Plan& p) { p.Steps.pop_back(); }},
  };
  for (const auto& c : cases) {
    // A fresh copy per case keeps one change from hiding behind the previous one.
    Plan other = base;
    c.change(other);
    EXPECT_FALSE(base.IsEqual(&other)) << c.name;
  }
}

}  // namespace
}  // namespace tolva::flow
