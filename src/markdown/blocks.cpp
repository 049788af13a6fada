// Block layout: paragraphs and headings wrapped to the width, code kept as written, lists
// and quotes indented with their markers, rules across the width.
#include <fmt/format.h>

#include <algorithm>
#include <cmark-gfm-core-extensions.h>

#include <cstring>

#include "markdown/layout.h"
#include "styling/join.h"
#include "styling/width.h"
#include "styling/wrap.h"

namespace tolva::markdown::detail {
namespace {

// Extension nodes get their type numbers when the extension is registered, so they are matched by
// name instead of by a switch case.
bool IsType(cmark_node* node, const char* name) {
  const char* s = cmark_node_get_type_string(node);
  return s && std::strcmp(s, name) == 0;
}

// Counts the lists above this one, looking through items and quotes in between; a top-level list
// has depth 0.
int ListDepth(cmark_node* list) {
  int depth = 0;
  for (cmark_node* p = cmark_node_parent(list); p; p = cmark_node_parent(p)) {
    if (cmark_node_get_type(p) == CMARK_NODE_LIST) ++depth;
  }
  return depth;
}

std::string RenderList(const Layout& layout, cmark_node* list, int width) {
  const MarkdownStyles& st = layout.styles;
  bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
  bool tight = cmark_node_get_list_tight(list) != 0;
  int number = cmark_node_get_list_start(list);
  const char* delim = cmark_node_get_list_delim(list) == CMARK_PAREN_DELIM ? ")" : ".";
  static const char* const kBullets[] = {"•", "◦", "▪"};
  // The bullets repeat after three levels: depth 3 gives 3 % 3 = 0, the first one again.
  const char* bullet = kBullets[ListDepth(list) % 3];

  int items = 0;
  for (cmark_node* c = cmark_node_first_child(list); c; c = cmark_node_next(c)) ++items;
  // Digits of the last number, so that the delimiters line up: a list from 8 with 3 items ends at
  // 10, which makes the width 2 and the first marker " 8. ". The max keeps an empty list from
  // counting below its start.
  int numberWidth = static_cast<int>(std::to_string(number + std::max(items - 1, 0)).size());

  std::string out;
  for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item), ++number) {
    std::string marker;
    if (ordered) {
      std::string n = fmt::format("{:>{}}{} ", number, numberWidth, delim);
      marker = Paint(layout, st.ListMarker, n);
    }
    // A task in an ordered list keeps its number in front of the box; in an unordered one the box
    // replaces the bullet.
    if (IsType(item, "tasklist")) {
      bool done = cmark_gfm_extensions_get_tasklist_item_checked(item);
      marker += done ? Paint(layout, st.TaskDone, "[✓]") + " " : Paint(layout, st.TaskTodo, "[ ]") + " ";
    } else if (!ordered) {
      marker = Paint(layout, st.ListMarker, bullet) + " ";
    }
    int markerWidth = styling::StringWidth(marker);
    // A width of 0 means "do not wrap" and is passed on as such. A real width is kept at 1 or
    // more, because a marker as wide as the line would otherwise turn wrapping off.
    std::string body = RenderChildren(layout, item, width > 0 ? std::max(width - markerWidth, 1) : 0, tight);
    if (!out.empty()) out += tight ? "\n" : "\n\n";
    out += Indent(body, marker, std::string(static_cast<size_t>(markerWidth), ' '));
  }
  return out;
}

std::string RenderCode(const Layout& layout, cmark_node* node, int width) {
  const char* literal = cmark_node_get_literal(node);
  std::string_view code = literal ? literal : "";
  // The parser ends a code block's text with a newline. Only that one goes, so blank lines written
  // at the end of the block stay.
  if (code.ends_with('\n')) code.remove_suffix(1);
  std::string out;
  bool first = true;
  for (std::string_view line : styling::SplitLines(code)) {
    std::string painted = line.empty() ? std::string() : Paint(layout, layout.styles.CodeBlock, line);
    // The two columns taken off are the indent added below. At a width of 2 or less nothing would
    // remain, so the code is left unwrapped.
    std::string wrapped = WrapTo(painted, width > 2 ? width - 2 : 0);
    for (std::string_view piece : styling::SplitLines(wrapped)) {
      if (!first) out += '\n';
      first = false;
      // Blank lines get no indent, which keeps trailing spaces out of the output.
      if (!piece.empty()) out += "  " + std::string(piece);
    }
  }
  return out;
}

std::string RenderHeading(const Layout& layout, cmark_node* node, int width) {
  const MarkdownStyles& st = layout.styles;
  int level = cmark_node_get_heading_level(node);
  // A top heading shows no "#" marks but a painted space on each side; a level 3 heading starts
  // with "### ".
  if (level <= 1) {
    std::string text = Paint(layout, st.Heading1, " ") + RenderInlines(layout, node, st.Heading1) +
                       Paint(layout, st.Heading1, " ");
    return WrapTo(text, width);
  }
  std::string marks(static_cast<size_t>(level), '#');
  return WrapTo(Paint(layout, st.Heading, marks + " ") + RenderInlines(layout, node, st.Heading), width);
}

}  // namespace

std::string Paint(const Layout& layout, const styling::Style& style, std::string_view text) {
  if (text.empty()) return {};
  return style.Render(text, layout.profile);
}

// Zero or a negative width means no limit, a convention the block functions here rely on when they
// pass 0.
std::string WrapTo(std::string_view text, int width) {
  if (width <= 0) return std::string(text);
  return styling::WordWrap(text, width);
}

// Puts `first` before the first line and `rest` before the others. Both should take the same
// number of columns, or the continuation lines will not align with the first.
std::string Indent(std::string_view text, std::string_view first, std::string_view rest) {
  std::string out;
  bool isFirst = true;
  for (std::string_view line : styling::SplitLines(text)) {
    if (!isFirst) out += '\n';
    out += isFirst ? first : rest;
    out += line;
    isFirst = false;
  }
  return out;
}

// Walks the subtree with an iterator instead of recursion, so its depth costs no stack. Leaf nodes
// produce only an enter event, which is why breaks are added without checking `ev`.
std::string FlatText(cmark_node* node, bool preserveNewLines) {
  std::string out;
  cmark_iter* it = cmark_iter_new(node);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_SOFTBREAK:
        out += preserveNewLines ? "\n" : " ";
        break;
      case CMARK_NODE_LINEBREAK:
        out += "\n";
        break;
      default:
        if (ev == CMARK_EVENT_ENTER) {
          if (const char* literal = cmark_node_get_literal(n)) out += literal;
        } else if (ev == CMARK_EVENT_EXIT && n != node && (cmark_node_get_type(n) == CMARK_NODE_PARAGRAPH ||
                                                           cmark_node_get_type(n) == CMARK_NODE_HEADING)) {
          // Keeps neighbouring blocks apart: a quote holding paragraphs "a" and "b" collects
          // "a\nb\n", and the trim at the end leaves "a\nb". The starting node itself adds no
          // newline.
          out += "\n";
        }
        break;
    }
  }
  cmark_iter_free(it);
  while (out.ends_with('\n')) out.pop_back();
  return out;
}

std::string RenderChildren(const Layout& layout, cmark_node* node, int width, bool tight) {
  std::string out;
  bool first = true;
  // A copy, so the greater depth applies to this subtree alone and the caller's siblings keep
  // theirs.
  Layout inner = layout;
  ++inner.depth;
  for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) {
    std::string block = RenderBlock(inner, c, width);
    if (!first) out += tight ? "\n" : "\n\n";
    first = false;
    out += block;
  }
  return out;
}

namespace {

// `text` in running-text style, line by line, wrapped to `width`.
std::string PlainLines(const Layout& layout, std::string_view text, int width) {
  std::string out;
  bool first = true;
  for (std::string_view line : styling::SplitLines(text)) {
    if (!first) out += '\n';
    first = false;
    out += Paint(layout, layout.text, line);
  }
  return WrapTo(out, width);
}

}  // namespace

std::string RenderBlock(const Layout& layout, cmark_node* node, int width) {
  const MarkdownStyles& st = layout.styles;
  // Bounds the recursion between RenderBlock and RenderChildren: a subtree nested deeper is
  // flattened to plain text, losing its markers and inner styles.
  if (layout.depth > kMaxNesting) return PlainLines(layout, FlatText(node, layout.preserveNewLines), width);
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_DOCUMENT:
      return RenderChildren(layout, node, width);
    case CMARK_NODE_PARAGRAPH:
      return WrapTo(RenderInlines(layout, node, layout.text), width);
    case CMARK_NODE_HEADING:
      return RenderHeading(layout, node, width);
    case CMARK_NODE_CODE_BLOCK:
      return RenderCode(layout, node, width);
    case CMARK_NODE_HTML_BLOCK: {
      const char* literal = cmark_node_get_literal(node);
      std::string_view html = literal ? literal : "";
      while (html.ends_with('\n')) html.remove_suffix(1);
      return PlainLines(layout, html, width);
    }
    case CMARK_NODE_THEMATIC_BREAK: {
      // Without a width there is nothing to span, so the rule gets a fixed 40 columns.
      int n = width > 0 ? width : 40;
      std::string rule;
      for (int i = 0; i < n; ++i) rule += "─";
      return Paint(layout, st.Rule, rule);
    }
    case CMARK_NODE_BLOCK_QUOTE: {
      Layout quoted = layout;
      // Paragraphs inside read their style from the layout, so changing it in a copy styles the
      // whole quote, and nested quotes build on the outer one's style.
      quoted.text = st.Quote.Inherit(layout.text);
      std::string body = RenderChildren(quoted, node, width > 2 ? width - 2 : 0);
      // The bar and its space take the two columns subtracted above. Passing it as both prefixes
      // draws it beside every line, including the blank ones between paragraphs.
      std::string bar = Paint(layout, st.QuoteBar, "│") + " ";
      return Indent(body, bar, bar);
    }
    case CMARK_NODE_LIST:
      return RenderList(layout, node, width);
    default:
      break;
  }
  // Tables come from an extension and so cannot be a case above. Other unlisted types show just
  // their children.
  if (IsType(node, "table")) return RenderTable(layout, node, width);
  return RenderChildren(layout, node, width);
}

}  // namespace tolva::markdown::detail
