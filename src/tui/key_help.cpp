/*
 * Lays out key help as text, either as a full panel or as a single help line. The panel is built
 * as a list of lines, with the keys cut to the height left by the fixed lines, then joined without
 * a trailing newline. The two help-line functions measure their candidates against the wrapper
 * style's width before handing one to HelpLine.
 */
#include "tui/key_help.h"

#include <algorithm>

#include "styling/width.h"
#include "styling/wrap.h"
#include "theme/render.h"
#include "tui/shared.h"

namespace tolva::tui {

std::string keyHelpPanel::View(std::string_view title, const std::vector<widgets::HelpGroup>& groups, std::string_view note,
                               const theme::Theme& theme, int width, int height) const {
  // One cell of margin on the left, as the screens' own lines have.
  int room = std::max(width - 1, 1);
  widgets::FullHelpStyles styles{.Key = theme.SlashCmdItemSelectedStyle, .Desc = styling::Style()};
  std::vector<std::string> keys = widgets::FullHelp(groups, room, styles);
  std::vector<std::string> lines;
  lines.push_back(" " + styling::Style().Bold(true).Render(styling::Truncate(title, room, "…")));
  lines.emplace_back();
  // Title, blank, keys, [blank, note], blank, close line.
  int fixed = 4 + (note.empty() ? 0 : 2);
  // At least 1, so the fit - 1 below cannot go negative before its cast to size_t. With height 12
  // and a note, fixed is 6 and fit is 6: nine key lines become five plus the notice.
  int fit = std::max(height - fixed, 1);
  if (static_cast<int>(keys.size()) > fit) {
    keys.resize(static_cast<size_t>(fit - 1));
    keys.push_back(styling::Truncate("… more keys than this window has lines for", room, "…"));
  }
  for (std::string& line : keys) lines.push_back(line.empty() ? line : " " + line);
  if (!note.empty()) {
    lines.emplace_back();
    lines.push_back(" " + styling::Truncate(note, room, "…"));
  }
  lines.emplace_back();
  lines.push_back(HelpLine(" " + widgets::HelpLineText({{{&Close}}}), theme, width));
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

std::string HelpLineWithHelpKey(std::string text, const widgets::KeyBinding& help, const theme::Theme& theme, int width) {
  std::string with = text + " | " + widgets::HelpLineText({{{&help}}});
  int room = theme::getWrapperStyle(width).GetWidth();
  // A room of zero or less counts as no limit; otherwise a line too wide loses the help key's
  // entry, not its own text.
  return HelpLine(room <= 0 || styling::StringWidth(with) <= room ? with : text, theme, width);
}

std::string HelpLineEndingWithHelpKey(const std::vector<widgets::HelpEntry>& entries, const widgets::KeyBinding& help,
                                      const theme::Theme& theme, int width) {
  const std::string sep = " | ";
  std::string last = widgets::HelpLineText({{{&help}}});
  std::string whole = widgets::HelpLineText(entries) + sep + last;
  int room = theme::getWrapperStyle(width).GetWidth();
  if (room <= 0 || styling::StringWidth(whole) <= room) return HelpLine(whole, theme, width);
  std::string tail = "…" + sep + last;
  std::string kept;
  for (const widgets::HelpEntry& entry : entries) {
    std::string text = widgets::HelpLineText({entry});
    // An entry without text would leave a doubled separator.
    if (text.empty()) continue;
    std::string next = kept.empty() ? text : kept + sep + text;
    // The tail's cells are reserved before an entry is accepted: with room 30 and a 12-cell tail,
    // the entries get 15, as the separator takes 3. Stopping at the first misfit keeps the shown
    // entries an unbroken prefix.
    if (styling::StringWidth(next + sep + tail) > room) break;
    kept = std::move(next);
  }
  return HelpLine(kept.empty() ? tail : kept + sep + tail, theme, width);
}

}  // namespace tolva::tui
