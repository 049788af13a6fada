/*
 * Turns a diff line into styled text for one column, measured in display cells rather than bytes.
 * RenderCell does the layout: the gutter takes its cells first, and the content pieces and padding
 * share what is left. LinePieces makes such pieces for a line with highlighted spans, while
 * renderDiffLineForColumnWithStyle cleans the text and passes it on as a single piece. Pieces hold
 * views and pointers, so the text and the styles must outlive the rendering.
 */
#include "tui/viewer/cells.h"

#include <fmt/format.h>

#include <algorithm>

#include "styling/ansi.h"
#include "styling/width.h"
#include "styling/wrap.h"

namespace tolva::tui {

using styling::Style;

// Patch text comes from the service: it reaches the screen without escape sequences or
// control characters, so it can neither move the cursor nor hide what it says behind colours.
// Only whole characters are kept, so removing a control between two stray bytes cannot join
// them into a C1 control.
std::string PlainText(std::string_view s) {
  std::string clean = styling::StripTerminalControls(s);
  std::string out;
  out.reserve(clean.size());
  for (char c : clean) {
    // Four spaces whatever the column, not a move to the next tab stop, so the width does not
    // depend on where the text is drawn.
    if (c == '\t') {
      out += "    ";
    } else if (c != '\n') {
      out += c;
    }
  }
  return out;
}

std::string FitCells(std::string line, int width) {
  int cells = styling::StringWidth(line);
  if (cells > width) {
    line = styling::Cut(line, 0, width);
    cells = styling::StringWidth(line);
  }
  // A cut can leave the line short when a wide character straddles the edge, hence the second
  // measurement and the padding.
  if (cells < width) line.append(static_cast<size_t>(width - cells), ' ');
  return line;
}

// A width of 81 gives (81 - 4) / 2 = 38 cells per column, with one left over; very narrow panels
// give 0, not a negative width.
int ColumnWidth(int width) { return std::max(0, (width - 4) / 2); }

std::string Gutter(DiffLineType type, int number) {
  const char* marker = type == DiffLineAdded ? "+" : type == DiffLineDeleted ? "-" : " ";
  // The 4 is a minimum: line number 12345 makes the gutter seven cells wide instead of six.
  return fmt::format("{:4d}{} ", number, marker);
}

const Style& CellStyle(DiffLineType type, const theme::Theme& t, bool left) {
  if (type == DiffLineContext) return t.DiffContextLineStyle;
  if (type == DiffLineAdded && !left) return t.DiffAddedLineStyle;
  if (type == DiffLineDeleted && left) return t.DiffDeletedLineStyle;
  return left ? t.DiffLeftColumnStyle : t.DiffRightColumnStyle;
}

std::string RenderCell(std::string_view gutter, const std::vector<CellPiece>& content, const Style& base, int width,
                       int skip) {
  std::string out, run;
  const Style* runStyle = &base;
  int left = std::max(0, width);
  auto put = [&](std::string_view text, int cells, const Style* style) {
    // Neighbouring text in one style is rendered in a single call. Styles are compared by address,
    // so equal styles stored in two places make two runs.
    if (style != runStyle && !run.empty()) {
      out += runStyle->Render(run);
      run.clear();
    }
    runStyle = style;
    run.append(text);
    left -= cells;
  };
  auto spaces = [&](int n, const Style* style) {
    n = std::min(n, left);
    if (n > 0) put(std::string(static_cast<size_t>(n), ' '), n, style);
  };
  for (size_t i = 0; i < gutter.size() && left > 0;) {
    styling::Grapheme g = styling::NextGrapheme(gutter, i);
    if (g.width > left) break;
    put(gutter.substr(i, g.size), g.width, &base);
    i += g.size;
  }
  // The content's cells in sight, read no further than one character past the cell's edge.
  struct Shown {
    std::string_view text;
    int width;
    const Style* style;
  };
  std::vector<Shown> shown;
  int room = left, used = 0;
  const Style* cutStyle = nullptr;  // where the content goes on past the edge
  for (const CellPiece& piece : content) {
    for (size_t i = 0; i < piece.text.size() && !cutStyle;) {
      styling::Grapheme g = styling::NextGrapheme(piece.text, i);
      std::string_view text = piece.text.substr(i, g.size);
      i += g.size;
      if (skip > 0) {
        if (g.width <= skip) {
          skip -= g.width;
        } else {
          // A wide character split by the left edge: its cells in sight are spaces.
          for (int k = g.width - skip; k > 0; --k) shown.push_back({" ", 1, piece.style});
          used += g.width - skip;
          skip = 0;
        }
        continue;
      }
      // Content that fills the room exactly is not cut: ten cells in a room of ten get no "…".
      if (used + g.width > room) {
        cutStyle = piece.style;
        break;
      }
      shown.push_back({text, g.width, piece.style});
      used += g.width;
    }
    if (cutStyle) break;
  }
  // A line cut at the edge ends in "…" in its last cell.
  if (cutStyle) {
    // With room 5 and five narrow characters shown, the last is popped, used falls to 4 and "…"
    // gets the fifth cell, in the style of the character it replaces.
    while (!shown.empty() && used > room - 1) {
      used -= shown.back().width;
      cutStyle = shown.back().style;
      shown.pop_back();
    }
  }
  for (const Shown& cell : shown) put(cell.text, cell.width, cell.style);
  if (cutStyle && room > 0) put("…", 1, cutStyle);
  spaces(left, &base);
  if (!run.empty()) out += runStyle->Render(run);
  return out;
}

std::vector<CellPiece> LinePieces(std::string_view all, const std::vector<ChangedSpan>* words, const Style* wordStyle,
                                  const std::vector<SyntaxSpan>* code, const Style& base,
                                  const std::function<const Style&(SyntaxKind)>& codeStyle) {
  std::vector<CellPiece> pieces;
  // Both indexes only move forward, so each list must be in text order without overlaps.
  size_t w = 0, c = 0;
  for (size_t at = 0; at < all.size();) {
    while (words && w < words->size() && (*words)[w].End <= at) ++w;
    while (code && c < code->size() && (*code)[c].End <= at) ++c;
    // The piece ends at the nearest boundary ahead. With a word at 2-6 and a colour at 4-8 in ten
    // bytes, the pieces are 0-2 base, 2-4 and 4-6 word, 6-8 colour, 8-10 base.
    size_t end = all.size();
    const Style* style = &base;
    if (words && w < words->size()) {
      const ChangedSpan& span = (*words)[w];
      if (span.Begin <= at) {
        style = wordStyle;
        end = std::min<size_t>(end, span.End);
      } else {
        end = std::min<size_t>(end, span.Begin);
      }
    }
    if (code && c < code->size()) {
      const SyntaxSpan& span = (*code)[c];
      if (span.Begin <= at) {
        // The address is kept in the piece, so codeStyle must return a style that lives on after
        // the call.
        if (style == &base) style = &codeStyle(span.Kind);
        end = std::min<size_t>(end, span.End);
      } else {
        end = std::min<size_t>(end, span.Begin);
      }
    }
    end = std::max(end, at + 1);
    pieces.push_back({all.substr(at, end - at), style});
    at = end;
  }
  return pieces;
}

std::string renderDiffLineForColumnWithStyle(DiffLineType type, std::string_view content, int number,
                                             const theme::Theme& t, int width, bool left) {
  const Style& style = CellStyle(type, t, left);
  std::string text = PlainText(content);
  return RenderCell(Gutter(type, number), {{text, &style}}, style, width, 0);
}

}  // namespace tolva::tui
