/*
 * Keeps the process-wide pool of loading spinners that callers pick from at random, and draws a
 * plan as a Markdown checklist in which the active step shows the current frame of the widget's
 * own spinner. InitAllSpinners fills the pool, and the pickers read it without a lock, so the
 * filling has to be over before other threads draw from it.
 */
#include "tui/spinners.h"

#include <fmt/format.h>

#include <random>

#include "styling/style.h"

namespace tolva::tui {
namespace {

std::vector<widgets::Spinner>& List() {
  // Allocated once and not deleted, so the list can still be read while static objects are
  // destroyed at exit.
  static auto* list = new std::vector<widgets::Spinner>();
  return *list;
}

std::vector<std::string> Swimmer(const std::string& who) {
  return {who,
          "." + who,
          ".." + who,
          "..." + who,
          "...🌊." + who,
          "...🌊.." + who,
          "...🌊..." + who,
          "...🌊...🌊." + who,
          "...🌊...🌊.." + who,
          "...🌊...🌊..." + who};
}

constexpr auto kSeventh = std::chrono::nanoseconds(std::chrono::seconds(1)) / 7;
constexpr auto kThird = std::chrono::nanoseconds(std::chrono::seconds(1)) / 3;

}  // namespace

void InitAllSpinners(const theme::Theme& theme) {
  using std::chrono::milliseconds;
  const widgets::SpinnerFrames sets[] = {
      {Swimmer("🦑"), milliseconds(200)},
      {Swimmer("🐙"), milliseconds(200)},
      {{"█", "▓", "▒", "░"}, milliseconds(125)},
      {{"∙∙∙", "●∙∙", "∙●∙", "∙∙●"}, kSeventh},
      {{"", ".", "..", "..."}, kThird},
      {{"▱▱▱", "▰▱▱", "▰▰▱", "▰▰▰", "▰▰▱", "▰▱▱", "▱▱▱"}, kSeventh},
  };
  for (const auto& frames : sets) List().emplace_back(frames, theme.SpinnerStyle);
}

const std::vector<widgets::Spinner>& SpinnerList() { return List(); }

widgets::Spinner RandomSpinner() {
  const auto& list = List();
  if (list.empty()) return widgets::Spinner();
  // One generator for each thread, seeded on that thread's first call: concurrent callers share no
  // generator state.
  static thread_local std::mt19937 rng{std::random_device{}()};
  // Both bounds are inclusive, hence size() - 1; the empty list has already returned, or the
  // subtraction would wrap around.
  std::uniform_int_distribution<size_t> pick(0, list.size() - 1);
  return list[pick(rng)];
}

planView::planView(const markdown::Renderer* renderer, const theme::Theme& theme, int width)
    : spinner(widgets::SpinnerFrames{{"/", "|", "-"}, std::chrono::milliseconds(100)}),
      mdRenderer(renderer),
      theme(&theme),
      width(width) {}

planView NewPlanWidget(const markdown::Renderer* renderer, const theme::Theme& theme, int width) {
  return planView(renderer, theme, width);
}

std::string planView::View() const {
  if (!plan) return "";
  std::string text = "## Next steps:\n";
  for (const auto& step : plan->Steps) {
    std::string marker = " ";
    if (step.Status == flow::kPlanStepStatusCompleted) {
      marker = "x";
    } else if (step.Status == flow::kPlanStepStatusActive) {
      marker = spinner.View();
    }
    text += fmt::format("[{}]  {}\n", marker, step.Description);
  }
  // Without a renderer, or when rendering fails, the Markdown source itself is shown, unboxed.
  if (!mdRenderer) return text;
  auto rendered = mdRenderer->Render(text);
  if (!rendered) return text;
  // The inner box leaves four cells to the outer style: a widget 80 wide lays its text out in 76.
  std::string boxed = styling::Style().Width(width - 4).Render(*rendered);
  return theme->PlanWidgetStyle.Render(boxed);
}

}  // namespace tolva::tui
