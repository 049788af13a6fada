#include "term/frame_writer.h"

#include <fmt/format.h>

#include <algorithm>

#include "styling/ansi.h"
#include "styling/join.h"
#include "styling/width.h"
#include "styling/wrap.h"

namespace tolva::term {

void FrameWriter::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  repaint_ = true;
}

std::string FrameWriter::EnterAltScreen() {
  if (alt_) return {};
  alt_ = true;
  altShown_ = {};
  repaint_ = true;
  return "\x1b[?1049h\x1b[H\x1b[2J";
}

std::string FrameWriter::ExitAltScreen() {
  if (!alt_) return {};
  alt_ = false;
  repaint_ = true;
  clear_ = clearInline_;
  clearInline_ = false;
  // The terminal puts the cursor back where it was on entering: the inline area's last line.
  return "\x1b[?1049l";
}

// Moves the cursor from line `from` down to line `to` of the live area, to column 0. Lines up
// to `existing` are on screen already and are crossed without scrolling; beyond them each new
// line scrolls the screen when it must.
void FrameWriter::MoveDown(int from, int to, int existing, std::string& out) const {
  if (alt_) {
    fmt::format_to(std::back_inserter(out), "\x1b[{};1H", to + 1);
    return;
  }
  int within = std::min(to, existing);
  if (within > from) {
    out.push_back('\r');
    if (within - from == 1) {
      out.append("\x1b[B");
    } else {
      fmt::format_to(std::back_inserter(out), "\x1b[{}B", within - from);
    }
    from = within;
  }
  for (; from < to; ++from) out.append("\r\n");
  out.push_back('\r');
}

namespace {

// Tabs would move the cursor by amounts the width count does not know; spell them out as the
// spaces a terminal with tab stops every 8 columns would skip.
std::string ExpandTabs(std::string_view line) {
  std::string out;
  int column = 0;
  for (size_t i = 0; i < line.size();) {
    if (size_t n = styling::EscapeLength(line, i)) {
      out.append(line.substr(i, n));
      i += n;
      continue;
    }
    if (line[i] == '\t') {
      int spaces = 8 - column % 8;
      out.append(static_cast<size_t>(spaces), ' ');
      column += spaces;
      ++i;
      continue;
    }
    styling::Grapheme g = styling::NextGrapheme(line, i);
    out.append(line.substr(i, g.size));
    column += g.width;
    i += g.size;
  }
  return out;
}

// A printed line without the spaces that pad it to the width it was laid out for (escape
// sequences among them stay): they would show nothing now, and after the terminal narrows it
// would wrap them into blank rows.
std::string WithoutPadding(std::string_view line) {
  size_t keep = 0;  // end of the last drawn character that is not a space
  for (size_t i = 0; i < line.size();) {
    if (size_t n = styling::EscapeLength(line, i)) {
      i += n;
      continue;
    }
    if (line[i] != ' ') keep = i + 1;
    ++i;
  }
  std::string out(line.substr(0, keep));
  for (size_t i = keep; i < line.size();) {
    if (size_t n = styling::EscapeLength(line, i)) {
      out.append(line.substr(i, n));
      i += n;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

void FrameWriter::WriteLine(std::string_view line, std::string& out) const {
  std::string expanded;
  if (line.find('\t') != std::string_view::npos) {
    expanded = ExpandTabs(line);
    line = expanded;
  }
  int width = styling::StringWidth(line);
  if (width_ > 0 && width > width_) {
    out.append(styling::Truncate(line, width_));
    return;  // a full line needs no erase, which some terminals would apply to its last cell
  }
  out.append(line);
  if (width_ == 0 || width < width_) out.append("\x1b[K");
}

// One unbroken address ("https://…"): no space or tab anywhere in it. Pictures, whose lines
// are unbroken too, are cut as before.
namespace {

bool IsAddress(std::string_view line) {
  std::string text = styling::Strip(line);
  return text.find("://") != std::string::npos && text.find_first_of(" \t") == std::string::npos;
}

}  // namespace

// The rows each line of an alternate-screen frame takes when its unbroken words flow (see
// FlowingRows), or empty when none flows or they would not all fit the screen.
std::vector<int> FrameWriter::FlowingRows(const std::vector<std::string_view>& lines) const {
  if (!alt_ || width_ <= 0) return {};
  std::vector<int> rows;
  bool flows = false;
  int total = 0;
  for (std::string_view line : lines) {
    int width = styling::StringWidth(line);
    int n = 1;
    if (width > width_ && IsAddress(line)) {
      n = (width + width_ - 1) / width_;
      flows = true;
    }
    rows.push_back(n);
    total += n;
  }
  if (!flows || (height_ > 0 && total > height_)) return {};
  return rows;
}

// A whole alternate-screen frame in which some line flows: every line at its own row, the
// flowing ones uncut so the terminal wraps them, and the screen below cleared.
void FrameWriter::RenderFlowing(const std::vector<std::string_view>& lines, const std::vector<int>& rows,
                                std::string& out) {
  out.append(kBeginFrame);
  int row = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    fmt::format_to(std::back_inserter(out), "\x1b[{};1H", row + 1);
    if (rows[i] > 1) {
      out.append(lines[i]);
      if (styling::StringWidth(lines[i]) % width_ != 0) out.append("\x1b[K");
    } else {
      WriteLine(lines[i], out);
    }
    row += rows[i];
  }
  if (height_ <= 0 || row < height_) fmt::format_to(std::back_inserter(out), "\x1b[{};1H\x1b[J", row + 1);
  out.append(kEndFrame);
  Shown& shown = current();
  shown.lines.assign(lines.begin(), lines.end());
  shown.rendered = static_cast<int>(lines.size());
  shown.flowed = true;
  repaint_ = false;
  clear_ = false;
}

void FrameWriter::Render(std::string_view view, const std::vector<std::string>& above, std::string& out) {
  Shown& shown = current();
  std::vector<std::string_view> lines = styling::SplitLines(view);
  if (height_ > 0 && static_cast<int>(lines.size()) > height_) lines.erase(lines.begin(), lines.end() - height_);
  if (std::vector<int> rows = FlowingRows(lines); !rows.empty()) {
    bool same = !repaint_ && !clear_ && shown.flowed && std::equal(lines.begin(), lines.end(), shown.lines.begin(), shown.lines.end());
    if (!same) RenderFlowing(lines, rows, out);
    return;
  }
  if (shown.flowed) {
    // The rows below each line no longer match the lines' numbers: start from a clear screen.
    shown.flowed = false;
    clear_ = true;
  }
  bool printing = !alt_ && !above.empty();
  bool full = repaint_ || clear_ || printing;
  if (!full && lines.size() == shown.lines.size() && std::equal(lines.begin(), lines.end(), shown.lines.begin())) return;
  // Synchronized output: a terminal that knows the mode shows the frame whole once it ends, so
  // a slow link or a busy terminal never shows half of it; others ignore both sequences.
  out.append(kBeginFrame);

  int existing = shown.rendered - 1;  // last line index already on screen
  if (clear_) {
    out.append("\x1b[H\x1b[2J");
    existing = -1;
  } else if (alt_) {
    out.append("\x1b[H");
  } else {
    out.push_back('\r');
    if (shown.rendered > 1) fmt::format_to(std::back_inserter(out), "\x1b[{}A", shown.rendered - 1);
  }
  if (!alt_ && full) {
    for (const auto& text : above) {
      for (std::string_view line : styling::SplitLines(text)) {
        out.append(WithoutPadding(line));
        out.append("\x1b[K\r\n");
      }
    }
    // Start from a blank slate below: the printed lines may have wrapped, so rows are not
    // counted, and the frame goes down line by line from here.
    out.append("\x1b[J");
    existing = -1;
  }

  int n = static_cast<int>(lines.size());
  int cursor = 0;
  for (int i = 0; i < n; ++i) {
    bool same = !full && i < static_cast<int>(shown.lines.size()) && shown.lines[i] == lines[i];
    if (same) continue;
    if (i > cursor) MoveDown(cursor, i, existing, out);
    WriteLine(lines[i], out);
    cursor = i;
    existing = std::max(existing, i);
  }
  if (cursor < n - 1) MoveDown(cursor, n - 1, existing, out);
  if (existing > n - 1) {
    // Erase what is left of a taller frame below the last line.
    out.append("\x1b[B\r\x1b[J\x1b[A");
  }
  out.push_back('\r');
  out.append(kEndFrame);

  shown.lines.assign(lines.begin(), lines.end());
  shown.rendered = n;
  repaint_ = false;
  clear_ = false;
}

}  // namespace tolva::term
