// The spinner list the interface draws from, and the plan widget that shows the agent's plan.
#pragma once

#include <optional>
#include <vector>

#include "flow/plan.h"
#include "markdown/renderer.h"
#include "theme/theme.h"
#include "widgets/spinner.h"

namespace tolva::tui {

// Appends the six spinners (squid, octopus, pulse, points, ellipsis, meter), each in the
// theme's spinner style, to the process-wide list. Each call appends six more.
void InitAllSpinners(const theme::Theme& theme);
const std::vector<widgets::Spinner>& SpinnerList();
// One spinner of the list, chosen uniformly at random; a plain line spinner when the list is empty.
widgets::Spinner RandomSpinner();

class planView {
 public:
  // A widget with no plan and its own "/ | -" spinner at 100 ms a frame.
  planView(const markdown::Renderer* renderer, const theme::Theme& theme, int width);

  term::Cmd Init() const { return spinner.Tick(); }
  // Spinner ticks only.
  term::Cmd Update(const term::Msg& msg) { return spinner.Update(msg); }
  // "" without a plan; otherwise the steps with their markers, as Markdown when it renders.
  std::string View() const;

  widgets::Spinner spinner;
  std::optional<flow::Plan> plan;
  const markdown::Renderer* mdRenderer;  // not owned; may be null
  const theme::Theme* theme;             // not owned
  int width;
};

planView NewPlanWidget(const markdown::Renderer* renderer, const theme::Theme& theme, int width);

}  // namespace tolva::tui
