// The agent's plan: ordered steps with a status each, rendered as Markdown for the conversation.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolva::flow {

using PlanStepStatus = std::string;
using PlanStepComplexity = std::string;

inline constexpr const char* kPlanStepStatusCompleted = "INTERACTIVE_PLAN_STEP_STATUS_COMPLETED";
inline constexpr const char* kPlanStepStatusActive = "INTERACTIVE_PLAN_STEP_STATUS_ACTIVE";

struct PlanStep {
  std::string StepID;
  std::string DependentStepID;
  std::string Description;
  PlanStepComplexity Complexity;
  PlanStepStatus Status;

  bool Completed() const;
  bool Active() const;
};

struct Plan {
  std::vector<PlanStep> Steps;

  // True when every step is completed; a plan without steps is completed.
  bool Completed() const;
  // Same steps (ids, descriptions, dependencies) in the same order; statuses are not compared,
  // so a plan whose steps only progressed equals its earlier version. An absent plan is unequal.
  bool IsEqual(const Plan* other) const;
  bool IsEqual(const std::optional<Plan>& other) const { return IsEqual(other ? &*other : nullptr); }
  // "## Next steps:" and one "[x] ..." / "[/] ..." / "[ ] ..." line per step.
  std::string String() const;
};

}  // namespace tolva::flow
