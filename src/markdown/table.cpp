// GitHub tables: columns as wide as their widest cell, shrunk in proportion when the table
// would be wider than the width, cells cut with "…", titles in bold over a rule.
#include <cmark-gfm-core-extensions.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "markdown/layout.h"
#include "styling/width.h"
#include "styling/wrap.h"

namespace tolva::markdown::detail {
namespace {

// Columns are not shrunk below this many cells; one that starts out narrower keeps its own width.
constexpr int kMinColumn = 3;

// Cuts or pads `cell` to `width` cells. The room is measured after the cut, as the cut text may
// come out narrower than asked. With 'c' an odd cell goes to the right: 3 cells of text in 6 leave
// a room of 3, 1 before and 2 after. Other values than 'r' and 'c' align left.
std::string Fit(std::string_view cell, int width, uint8_t align) {
  std::string text = styling::StringWidth(cell) > width ? styling::Truncate(cell, width, "…") : std::string(cell);
  int room = width - styling::StringWidth(text);
  int left = align == 'r' ? room : align == 'c' ? room / 2 : 0;
  return std::string(static_cast<size_t>(left), ' ') + text + std::string(static_cast<size_t>(room - left), ' ');
}

// Shrinks the widest columns first until the row fits, never below kMinColumn.
void Shrink(std::vector<int>& widths, int room) {
  auto total = [&] {
    int sum = 0;
    for (int w : widths) sum += w;
    return sum;
  };
  // Widths {10, 4, 2} in a room of 8 pass through {4, 4, 2} and {3, 4, 2} to {3, 3, 2}. In a room
  // of 7 they stop there too, and the row stays too wide; Renderer::Render then breaks such lines.
  while (total() > room) {
    auto widest = std::max_element(widths.begin(), widths.end());
    if (*widest <= kMinColumn) return;
    --*widest;
  }
}

}  // namespace

// Works in two passes, since a column's width depends on all its rows: first every cell is
// rendered and kept, then the widths are settled and the rows drawn.
std::string RenderTable(const Layout& layout, cmark_node* table, int width) {
  const MarkdownStyles& st = layout.styles;
  int columns = cmark_gfm_extensions_get_table_columns(table);
  if (columns <= 0) return {};
  const uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(table);

  std::vector<std::vector<std::string>> rows;
  std::vector<bool> header;
  for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
    bool isHeader = cmark_gfm_extensions_get_table_row_is_header(row) != 0;
    std::vector<std::string> cells;
    for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
      std::string text = RenderInlines(layout, cell, isHeader ? st.TableHeader.Inherit(layout.text) : layout.text);
      // A line break inside a cell would tear the row apart.
      std::ranges::replace(text, '\n', ' ');
      cells.push_back(std::move(text));
    }
    // Gives each row exactly `columns` cells, so that the indexes into `widths` and `aligns` below
    // stay in range.
    cells.resize(static_cast<size_t>(columns));
    rows.push_back(std::move(cells));
    header.push_back(isHeader);
  }

  // Starting at 1 keeps a column visible even when all its cells are empty.
  std::vector<int> widths(static_cast<size_t>(columns), 1);
  for (const auto& cells : rows) {
    for (size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], styling::StringWidth(cells[c]));
  }
  // For example, 4 columns at width 80 spend 9 cells here and leave 71 for text.
  int separators = 3 * (columns - 1);  // " │ "
  if (width > 0) Shrink(widths, width - separators);

  std::string bar(" ");
  bar += Paint(layout, st.TableBorder, "│");
  bar += " ";
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += '\n';
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0) out += bar;
      out += Fit(rows[r][c], widths[c], aligns ? aligns[c] : 0);
    }
    if (header[r]) {
      std::string rule;
      for (size_t c = 0; c < widths.size(); ++c) {
        // Three cells wide like `bar`, so the cross falls right under the "│".
        if (c > 0) rule += "─┼─";
        for (int i = 0; i < widths[c]; ++i) rule += "─";
      }
      out += '\n' + Paint(layout, st.TableBorder, rule);
    }
  }
  return out;
}

}  // namespace tolva::markdown::detail
