// The side-by-side viewer's drawing: the title, the file tree beside the diff panel (the focused
// one framed), the scroll position and the help line, or the keys panel over them.
#include <fmt/format.h>

#include <algorithm>

#include "styling/join.h"
#include "styling/profile.h"
#include "styling/width.h"
#include "styling/wrap.h"
#include "tui/viewer/cells.h"
#include "tui/viewer/frames.h"
#include "tui/viewer/names.h"
#include "tui/viewer/viewer.h"

namespace tolva::tui {
namespace {

using styling::Style;

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

}  // namespace

// Forgets every drawing made for another size, scroll offset, option, colour profile or theme.
void sideBySideDiffView::checkLook() const {
  Size size = screen();
  caches_.checkLook(ViewerLook{size.width, size.height, horizontalScroll_, options_.Words, syntaxOn(), treeShown_,
                               styling::DefaultProfile(), attr_->Theme,
                               keys_.Leave.HelpKey() + keys_.Leave.HelpDesc()});
}

std::string sideBySideDiffView::helpView() const {
  checkLook();
  if (!caches_.help) {
    caches_.help = HelpLineEndingWithHelpKey(keys_.HelpEntries(), keys_.Help, attr_->Theme, screen().width);
    caches_.helpHeight = styling::Height(*caches_.help);
  }
  return *caches_.help;
}

bool sideBySideDiffView::syntaxOn() const {
  styling::Profile p = styling::DefaultProfile();
  return options_.Syntax && (p == styling::Profile::TrueColor || p == styling::Profile::ANSI256);
}

std::string sideBySideDiffView::renderLineCell(int hunk, int index, int partner, bool left) const {
  const theme::Theme& t = attr_->Theme;
  const DiffFile& file = *selectedFile();
  const DiffLine& line = file.Hunks[static_cast<size_t>(hunk)].Lines[static_cast<size_t>(index)];
  // A file whose language is unknown stays as it is without code colours.
  const std::vector<SyntaxSpan>* code = syntaxOn() ? caches_.syntax.spans(file, hunk, index, left) : nullptr;
  // With code colours the text no longer shows whether a line was added or deleted: the
  // column's tint behind it does.
  const Style& plainBase = CellStyle(line.Type, t, left);
  Style tinted;
  bool tint = code && line.Type != DiffLineContext;
  if (tint) tinted = plainBase.Inherit(left ? t.DiffLeftColumnStyle : t.DiffRightColumnStyle);
  const Style& base = tint ? tinted : plainBase;
  int baseId = line.Type == DiffLineContext ? 0 : left ? 1 : 2;
  std::string text = PlainText(line.Content);

  const std::vector<ChangedSpan>* words = nullptr;
  const Style* wordStyle = nullptr;
  if (options_.Words && partner >= 0 && line.Type != DiffLineContext) {
    bool deleted = line.Type == DiffLineDeleted;
    const std::optional<WordChanges>& changes =
        caches_.words.get(file, hunk, deleted ? index : partner, deleted ? partner : index);
    if (changes) {
      words = deleted ? &changes->Old : &changes->New;
      wordStyle = deleted ? &t.DiffDeletedWordStyle : &t.DiffAddedWordStyle;
    }
  }
  std::vector<CellPiece> pieces = LinePieces(text, words, wordStyle, code, base, [&](SyntaxKind kind) -> const Style& {
    return caches_.syntax.style(kind, base, baseId, t);
  });
  int number = left ? line.LineNumber : line.NewLineNumber;
  return RenderCell(Gutter(line.Type, number), pieces, base, ColumnWidth(viewportWidth()), horizontalScroll_);
}

std::string sideBySideDiffView::renderRow(const DiffRow& row) const {
  const theme::Theme& t = attr_->Theme;
  const DiffFile* f = selectedFile();
  int c = ColumnWidth(viewportWidth());
  std::string sep = t.DiffSeparatorStyle.Render(" │ ");
  auto blank = [&](const Style& style) { return style.Render(std::string(static_cast<size_t>(c), ' ')); };
  switch (row.kind) {
    case DiffRow::Title:
      return t.DiffFileTreeStyle.Render(FileTitle(*f));
    case DiffRow::HunkHeader:
      return t.DiffSeparatorStyle.Render(PlainText(f->Hunks[static_cast<size_t>(row.hunk)].Header));
    case DiffRow::Note:
      return FileNotes(*f)[static_cast<size_t>(row.a)];
    case DiffRow::Line: {
      DiffLineType type = f->Hunks[static_cast<size_t>(row.hunk)].Lines[static_cast<size_t>(row.a)].Type;
      std::string left =
          type == DiffLineAdded ? blank(t.DiffLeftColumnStyle) : renderLineCell(row.hunk, row.a, row.b, true);
      std::string right =
          type == DiffLineDeleted ? blank(t.DiffRightColumnStyle) : renderLineCell(row.hunk, row.a, row.b, false);
      return left + sep + right;
    }
    case DiffRow::Pair: {
      bool context = row.a >= 0 && row.a == row.b;
      std::string left =
          row.a >= 0 ? renderLineCell(row.hunk, row.a, context ? -1 : row.b, true) : blank(t.DiffLeftColumnStyle);
      std::string right =
          row.b >= 0 ? renderLineCell(row.hunk, row.b, context ? -1 : row.a, false) : blank(t.DiffRightColumnStyle);
      return left + sep + right;
    }
    case DiffRow::Text: {
      std::string text =
          PlainText(std::string_view(*content_).substr(static_cast<size_t>(row.a), static_cast<size_t>(row.b)));
      return horizontalScroll_ > 0 ? styling::Cut(text, horizontalScroll_) : text;
    }
    case DiffRow::Blank:
      break;
  }
  return "";
}

// The diff panel's lines, each as wide as the panel.
std::vector<std::string_view> sideBySideDiffView::diffLines() const {
  int width = viewportWidth(), height = viewportHeight(), top = yOffset();
  checkLook();
  auto& drawn = caches_.drawn;
  // Only the rows around those in sight are worth keeping.
  if (drawn.size() > static_cast<size_t>(4 * height + 64)) {
    std::erase_if(drawn, [&](const auto& row) { return row.first < top - height || row.first >= top + 2 * height; });
  }
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<size_t>(height));
  for (int index = top; index < top + height; ++index) {
    if (index >= totalLines()) {
      // Below the last row: blank lines, kept like the rows (at an index no row has).
      auto it = drawn.find(-1);
      if (it == drawn.end()) it = drawn.emplace(-1, std::string(static_cast<size_t>(width), ' ')).first;
      lines.emplace_back(it->second);
      continue;
    }
    auto it = drawn.find(index);
    if (it == drawn.end()) {
      it = drawn.emplace(index, FitCells(renderRow(rows_.rows[static_cast<size_t>(index)]), width)).first;
    }
    lines.emplace_back(it->second);
  }
  return lines;
}

std::string sideBySideDiffView::renderDiffWithHorizontalScroll() const {
  std::string out;
  for (std::string_view line : diffLines()) {
    out.append(line);
    out += '\n';
  }
  if (!out.empty()) out.pop_back();
  return out;
}

std::string sideBySideDiffView::renderFileTree() const {
  const theme::Theme& t = attr_->Theme;
  const int w = treeWidth();
  int height = viewportHeight();
  int files = static_cast<int>(parsedDiff_.Files.size());
  int slots = std::max(0, height - 1);
  Style selected = t.DiffFileTreeSelectedStyle.Inherit(t.DiffFileTreeStyle)
                       .Padding(0, t.DiffFileTreeStyle.GetPadding()[1], 0, t.DiffFileTreeStyle.GetPadding()[3]);
  std::vector<std::string> lines;
  std::string title = "Files Changed";
  if (files > slots) {
    title += fmt::format(" {}/{}", selectedFileIdx_ + 1, files);
    // A narrow tree keeps the position rather than the words.
    if (styling::StringWidth(title) > w) title = fmt::format("Files {}/{}", selectedFileIdx_ + 1, files);
  }
  lines.push_back(t.DiffFileTreeStyle.Render(FitCells(styling::Truncate(title, w, "…"), w)));
  int top = treeTop();
  for (int i = top; i < files && i < top + slots; ++i) {
    std::string line = TreeLine(parsedDiff_.Files[static_cast<size_t>(i)], w, screen().width < narrowWindow);
    lines.push_back((i == selectedFileIdx_ ? selected : t.DiffFileTreeStyle).Render(line));
  }
  while (static_cast<int>(lines.size()) < height) lines.push_back(t.DiffFileTreeStyle.Render(std::string(w, ' ')));
  if (height == 0) lines.clear();
  return JoinLines(lines);
}

const TreeLines& sideBySideDiffView::treeLines() const {
  int height = viewportHeight(), top = treeTop();
  checkLook();
  TreeLines& tree = caches_.tree;
  if (!tree.drawnFor(selectedFileIdx_, top, height)) tree.keep(selectedFileIdx_, top, height, renderFileTree());
  return tree;
}

// The tree and the diff panel side by side, the focused one framed. Both are made of lines of
// known width, so nothing is measured again when only the rows in sight changed.
std::string sideBySideDiffView::panelsView() const {
  const Style& focus = attr_->Theme.DiffFocusedPanelStyle;
  std::vector<std::string_view> diff = diffLines();
  if (!treeShown_) {
    if (diff.empty()) return focus.Render(renderDiffWithHorizontalScroll());
    return JoinFramedPanels({}, 0, diff, viewportWidth(), false, focus);
  }
  const TreeLines& tree = treeLines();
  if (diff.empty() || tree.lines.empty()) {
    // A window too short for any row: the general layout handles its empty blocks.
    std::string treeText = renderFileTree(), diffText = renderDiffWithHorizontalScroll();
    (focusedPanel_ == 0 ? treeText : diffText) = focus.Render(focusedPanel_ == 0 ? treeText : diffText);
    return styling::JoinHorizontal(styling::Top, treeText, diffText);
  }
  std::vector<std::string_view> treeBlock(tree.lines.begin(), tree.lines.end());
  return JoinFramedPanels(treeBlock, tree.width, diff, viewportWidth(), focusedPanel_ == 0, focus);
}

std::string sideBySideDiffView::headerView() const { return diffHeaderView(title_, screen().width); }
std::string sideBySideDiffView::footerView() const { return diffFooterView(scrollPercent(), screen().width); }

std::string sideBySideDiffView::View() const {
  if (!attr_) return "";
  std::string out = help_.open() ? headerView() + "\n" +
                                       help_.View("Keys of the diff viewer", keys_.FullHelp(), "", attr_->Theme,
                                                  screen().width, screen().height - kHeaderLines)
                                 : fmt::format("{}\n{}\n{}\n{}", headerView(), panelsView(), footerView(), helpView());
  // On a window too short for even an empty panel, the help's last lines give way.
  int height = screen().height;
  size_t at = 0;
  for (int line = 0; height > 0 && at != std::string::npos; ++line) {
    at = out.find('\n', at);
    if (at == std::string::npos) break;
    if (line + 1 == height) {
      out.resize(at);
      break;
    }
    ++at;
  }
  return out;
}

}  // namespace tolva::tui
