/*
 * Answers questions about a plan's progress, compares two plans and renders one as text. Status is
 * matched as an exact string, so an unknown value counts as neither completed nor active.
 */
#include "flow/plan.h"

#include <algorithm>

namespace tolva::flow {

bool PlanStep::Completed() const { return Status == kPlanStepStatusCompleted; }

bool PlanStep::Active() const { return Status == kPlanStepStatusActive; }

bool Plan::Completed() const {
  return std::all_of(Steps.begin(), Steps.end(), [](const PlanStep& s) { return s.Completed(); });
}

bool Plan::IsEqual(const Plan* other) const {
  // The sizes must match before the loop, which indexes both lists by this plan's length.
  if (other == nullptr || other->Steps.size() != Steps.size()) return false;
  for (size_t i = 0; i < Steps.size(); ++i) {
    const PlanStep& a = Steps[i];
    const PlanStep& b = other->Steps[i];
    // Complexity is left out of the comparison, as the status is.
    if (a.StepID != b.StepID || a.Description != b.Description || a.DependentStepID != b.DependentStepID) {
      return false;
    }
  }
  return true;
}

std::string Plan::String() const {
  std::string out = "## Next steps:\n";
  for (const PlanStep& step : Steps) {
    out += '[';
    out += step.Completed() ? 'x' : step.Active() ? '/' : ' ';
    out += "] ";
    out += step.Description;
    out += '\n';
  }
  return out;
}

}  // namespace tolva::flow
