// Inside the renderer: the walk over the cmark-gfm tree. Blocks render to text without a
// trailing newline; inlines to one styled text whose line breaks are the paragraph's own.
#pragma once

#include <cmark-gfm.h>

#include <string>

#include "markdown/styles.h"

namespace tolva::markdown::detail {

// Blocks (quotes, lists) and inlines (emphasis) nested deeper than this show as plain text: the
// walk is recursive, and the agent's text could nest a million quotes deep.
inline constexpr int kMaxNesting = 32;

struct Layout {
  const MarkdownStyles& styles;
  styling::Profile profile;
  bool preserveNewLines;
  styling::Style text;  // the style of running text here (plain, or quoted)
  int depth = 0;        // of the blocks around the one being rendered
};

// The text under `node` without any markup, walked without recursion: literals in order, a line
// break for each break and after each block.
std::string FlatText(cmark_node* node, bool preserveNewLines);

std::string RenderBlock(const Layout& layout, cmark_node* node, int width);
// The children of a container block, each rendered at `width`, separated by a blank line
// (no blank line when `tight`).
std::string RenderChildren(const Layout& layout, cmark_node* node, int width, bool tight = false);
// The inline content of `node` in `base` style.
std::string RenderInlines(const Layout& layout, cmark_node* node, const styling::Style& base);
std::string RenderTable(const Layout& layout, cmark_node* table, int width);

// Draws `text` in `style` under `profile`, one line.
std::string Paint(const Layout& layout, const styling::Style& style, std::string_view text);
// Wraps `text` to `width` when it is above 0.
std::string WrapTo(std::string_view text, int width);
// Puts `first` before the first line of `text` and `rest` before every other line.
std::string Indent(std::string_view text, std::string_view first, std::string_view rest);

}  // namespace tolva::markdown::detail
