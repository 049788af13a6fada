/*
 * Tests key presses against bindings and builds help texts from the same bindings. The short line
 * and the grouped line print a binding's help key, while the full help spells out its actual keys
 * through KeysHelp. These three skip a binding that is not Enabled(), so one whose keys were
 * removed drops out of them although its help text is still stored. FullHelp measures columns,
 * packs them into bands and hands each row to JoinCut as styled cells.
 */
#include "widgets/key_binding.h"

#include <algorithm>

#include "styling/width.h"
#include "styling/wrap.h"

namespace tolva::widgets {

KeyBinding::KeyBinding(std::vector<std::string> keys, std::string helpKey, std::string helpDesc)
    : keys_(std::move(keys)), helpKey_(std::move(helpKey)), helpDesc_(std::move(helpDesc)) {}

bool KeyBinding::Matches(const term::KeyMsg& key) const {
  // A switched-off binding still holds its keys, so comparing keys alone would let it match.
  if (!Enabled()) return false;
  return std::ranges::any_of(keys_, [&](const std::string& name) { return key.Is(name); });
}

std::string ShortHelp(const std::vector<const KeyBinding*>& bindings) {
  std::string out;
  for (const KeyBinding* b : bindings) {
    if (!b->Enabled() || b->HelpKey().empty()) continue;
    if (!out.empty()) out += " • ";
    out += b->HelpKey() + " " + b->HelpDesc();
  }
  return out;
}

namespace {

// "shift+h" and "shift+l" read as "shift+h/l"; keys without a shared modifier as "h/l".
std::string JoinHelpKeys(const std::vector<std::string>& keys) {
  std::string out;
  std::string prefix;
  for (const std::string& key : keys) {
    // The search starts one before the last character, so a key that is itself "+" stays out of
    // the modifier: "ctrl++" splits into "ctrl+" and "+".
    size_t plus = key.rfind('+', key.size() >= 2 ? key.size() - 2 : 0);
    std::string mod = plus == std::string::npos || key.size() < 2 ? "" : key.substr(0, plus + 1);
    if (out.empty()) {
      out = key;
      prefix = mod;
    } else if (!prefix.empty() && mod == prefix) {
      out += "/" + key.substr(prefix.size());
    } else {
      out += "/" + key;
      // With the prefix given up, the keys that follow are written in full too.
      prefix.clear();
    }
  }
  return out;
}

// Swaps just the base key for its shown name and keeps the modifiers: "shift+left" becomes
// "shift+←". A key not in the table comes back unchanged.
std::string KeyName(const std::string& key) {
  static const std::pair<std::string_view, std::string_view> names[] = {
      {"up", "↑"}, {"down", "↓"}, {"left", "←"}, {"right", "→"}, {" ", "space"}, {"pgdown", "pgdn"}};
  size_t plus = key.size() >= 2 ? key.rfind('+', key.size() - 2) : std::string::npos;
  std::string mod = plus == std::string::npos ? "" : key.substr(0, plus + 1);
  std::string base = plus == std::string::npos ? key : key.substr(plus + 1);
  for (auto [name, shown] : names) {
    if (base == name) return mod + std::string(shown);
  }
  return key;
}

struct Cell {
  std::string text;
  const styling::Style* style;
};

// Cells side by side, cut at `width` cells with "…" in the style of the cell that was cut.
std::string JoinCut(const std::vector<Cell>& cells, int width) {
  int total = 0;
  for (const Cell& c : cells) total += styling::StringWidth(c.text);
  std::string out;
  int used = 0;
  for (const Cell& c : cells) {
    int w = styling::StringWidth(c.text);
    // In a row that is too wide, a cell goes in whole only if it leaves a column free for the "…".
    // With width 10 and cells of 6 and 5, the first fits (6 <= 9) and the second is cut to the 4
    // columns left.
    if (total <= width || used + w <= width - 1) {
      out += c.style->Render(c.text);
      used += w;
      continue;
    }
    out += c.style->Render(styling::Truncate(c.text, std::max(width - used, 0), "…"));
    break;
  }
  return out;
}

}  // namespace

std::string HelpLineText(const std::vector<HelpEntry>& entries, std::string_view keySep, std::string_view sep) {
  std::string out;
  for (const HelpEntry& entry : entries) {
    std::vector<std::string> keys;
    const KeyBinding* first = nullptr;
    for (const KeyBinding* b : entry.bindings) {
      if (!b->Enabled() || b->HelpKey().empty()) continue;
      keys.push_back(b->HelpKey());
      // The description comes from the first binding that is shown, not from a disabled one before
      // it.
      if (!first) first = b;
    }
    if (!first) continue;
    if (!out.empty()) out += sep;
    out += JoinHelpKeys(keys);
    out += keySep;
    out += entry.desc.empty() ? first->HelpDesc() : entry.desc;
  }
  return out;
}

std::string KeysHelp(const KeyBinding& binding) {
  std::string out;
  for (const std::string& key : binding.Keys()) out += (out.empty() ? "" : "/") + KeyName(key);
  return out;
}

std::vector<std::string> FullHelp(const std::vector<HelpGroup>& groups, int width, const FullHelpStyles& styles) {
  constexpr int kGap = 4;  // between columns
  constexpr int kKeyGap = 2;  // between a key and what it does
  struct Column {
    std::vector<std::pair<std::string, std::string>> rows;
    int keyWidth = 0, width = 0;
  };
  std::vector<Column> columns;
  for (const HelpGroup& group : groups) {
    Column col;
    for (const KeyBinding* b : group) {
      if (!b->Enabled()) continue;
      col.rows.emplace_back(KeysHelp(*b), b->HelpDesc());
      col.keyWidth = std::max(col.keyWidth, styling::StringWidth(col.rows.back().first));
    }
    // This needs a second pass: descriptions start after the column's widest key, which is known
    // once its rows are all in.
    for (const auto& [keys, desc] : col.rows) col.width = std::max(col.width, col.keyWidth + kKeyGap + styling::StringWidth(desc));
    if (!col.rows.empty()) columns.push_back(std::move(col));
  }
  styling::Style gap;
  std::vector<std::string> lines;
  size_t next = 0;
  while (next < columns.size()) {
    // A band: as many columns as fit, and at least one.
    size_t end = next + 1;
    // The first column is taken unchecked, so the loop advances even when it is too wide. For
    // width 60 and columns of 20, 24 and 18, 20 + 4 + 24 = 48 fits but 48 + 4 + 18 = 70 does not,
    // so the third opens the next band.
    int used = columns[next].width;
    while (end < columns.size() && used + kGap + columns[end].width <= width) used += kGap + columns[end++].width;
    if (!lines.empty()) lines.emplace_back();
    size_t rows = 0;
    for (size_t c = next; c < end; ++c) rows = std::max(rows, columns[c].rows.size());
    for (size_t r = 0; r < rows; ++r) {
      std::vector<Cell> cells;
      for (size_t c = next; c < end; ++c) {
        const Column& col = columns[c];
        bool last = c + 1 == end;
        std::string keys = r < col.rows.size() ? col.rows[r].first : "";
        std::string desc = r < col.rows.size() ? col.rows[r].second : "";
        if (c > next) cells.push_back({std::string(kGap, ' '), &gap});
        // A row this column lacks is padded as empty text, which keeps the columns to its right
        // aligned. The column widths are maxima over the rows, so neither padding count is
        // negative before its cast.
        keys.append(static_cast<size_t>(col.keyWidth - styling::StringWidth(keys) + (desc.empty() && last ? 0 : kKeyGap)), ' ');
        cells.push_back({keys, &styles.Key});
        if (!last) desc.append(static_cast<size_t>(col.width - col.keyWidth - kKeyGap - styling::StringWidth(desc)), ' ');
        cells.push_back({desc, &styles.Desc});
      }
      // An empty row of the last column leaves no blanks behind.
      while (!cells.empty() && cells.back().text.find_first_not_of(' ') == std::string::npos) cells.pop_back();
      lines.push_back(JoinCut(cells, width));
    }
    next = end;
  }
  return lines;
}

}  // namespace tolva::widgets
