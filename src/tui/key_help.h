// The help panel that "?" opens on the screens where "?" is not text: every key of the screen in
// front, drawn from the screen's key map, so the help says what the keys do and nothing else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "term/key.h"
#include "theme/theme.h"
#include "widgets/key_binding.h"

namespace tolva::tui {

class keyHelpPanel {
 public:
  // While the panel is open, every key is its own: these close it, and the others do nothing,
  // so a key pressed to dismiss the panel never acts on the screen hidden behind it.
  widgets::KeyBinding Close{{"?", "esc", "ctrl+c"}, "?/esc", "close help"};

  bool open() const { return open_; }
  void show() { open_ = true; }
  // A key while the panel is open.
  void Update(const term::KeyMsg& key) {
    if (Close.Matches(key)) open_ = false;
  }

  // The title, the screen's keys in columns, an optional note under them and how to close the
  // panel, each line cut to `width` (a note is cut at the line, never wrapped). When the keys need
  // more than `height` lines, the last one shown says that some are left out.
  std::string View(std::string_view title, const std::vector<widgets::HelpGroup>& groups, std::string_view note,
                   const theme::Theme& theme, int width, int height) const;

 private:
  bool open_ = false;
};

// A screen's help line, cut to the width, with the help key's entry after it when the width
// has room for the whole line: the line the screen always had comes first.
std::string HelpLineWithHelpKey(std::string text, const widgets::KeyBinding& help, const theme::Theme& theme, int width);
// A help line that always ends with the help key, cut between entries rather than wrapped or
// cut inside one: the entries that fit, "…" for those left out, then the help key, whose panel
// lists them all. For screens whose line is too long for most windows (the diff viewer).
std::string HelpLineEndingWithHelpKey(const std::vector<widgets::HelpEntry>& entries, const widgets::KeyBinding& help,
                                      const theme::Theme& theme, int width);

}  // namespace tolva::tui
