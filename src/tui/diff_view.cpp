#include "tui/diff_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "fs/text.h"
#include "styling/ansi.h"
#include "styling/border.h"
#include "styling/join.h"
#include "styling/width.h"
#include "styling/wrap.h"
#include "term/key.h"
#include "theme/render.h"

namespace tolva::tui {
namespace {

namespace log = base::log;
using styling::Style;

// Patch text comes from the service: it reaches the screen without escape sequences or
// control characters (a tab becomes four spaces), so it can neither move the cursor nor hide
// what it says behind colours. Only whole characters are kept, so removing a control between
// two stray bytes cannot join them into a C1 control.
std::string PlainText(std::string_view s) {
  std::string clean = styling::StripTerminalControls(s);
  std::string out;
  out.reserve(clean.size());
  for (char c : clean) {
    if (c == '\t') {
      out += "    ";
    } else if (c != '\n') {
      out += c;
    }
  }
  return out;
}

// Pads with spaces to `width` display cells, or cuts to it.
std::string FitCells(std::string line, int width) {
  int cells = styling::StringWidth(line);
  if (cells > width) {
    line = styling::Cut(line, 0, width);
    cells = styling::StringWidth(line);
  }
  if (cells < width) line.append(static_cast<size_t>(width - cells), ' ');
  return line;
}

int ViewportHeight(int screenHeight) {
  // The header and the footer hold two line breaks each.
  double h = std::floor((screenHeight - 2 - 2 - 2) * 0.9);
  return h < 0 ? 0 : static_cast<int>(h);
}

std::string FileTitle(const DiffFile& f) {
  std::string name = f.OldName == f.NewName ? f.NewName : fmt::format("{} → {}", f.OldName, f.NewName);
  return fmt::format("📄 {}", PlainText(name));
}

int ColumnWidth(int width) { return std::max(0, (width - 4) / 2); }

std::string RenderLineRow(const DiffLine& line, const theme::Theme& t, int c) {
  std::string sep = t.DiffSeparatorStyle.Render(" │ ");
  std::string blank(static_cast<size_t>(c), ' ');
  std::string left, right;
  switch (line.Type) {
    case DiffLineContext:
      left = renderDiffLineForColumnWithStyle(line.Type, line.Content, line.LineNumber, t, c, true);
      right = renderDiffLineForColumnWithStyle(line.Type, line.Content, line.LineNumber, t, c, false);
      break;
    case DiffLineAdded:
      left = t.DiffLeftColumnStyle.Render(blank);
      right = renderDiffLineForColumnWithStyle(line.Type, line.Content, line.LineNumber, t, c, false);
      break;
    case DiffLineDeleted:
      left = renderDiffLineForColumnWithStyle(line.Type, line.Content, line.LineNumber, t, c, true);
      right = t.DiffRightColumnStyle.Render(blank);
      break;
  }
  return left + sep + right;
}

std::string RenderFrame(std::string_view text, const styling::Border& border, int width, bool header) {
  Style box = Style().Border(border).Padding(0, 1);
  std::string boxed = box.Render(text);
  std::string rule;
  int n = std::max(0, width - styling::Width(boxed));
  for (int i = 0; i < n; ++i) rule += "─";
  return header ? styling::JoinHorizontal(styling::Center, boxed, rule)
                : styling::JoinHorizontal(styling::Center, rule, boxed);
}

}  // namespace

std::string diffHeaderView(std::string_view title, int width) {
  styling::Border b = styling::RoundedBorder();
  b.right = "├";
  return RenderFrame(title, b, width, true);
}

std::string diffFooterView(double scrollPercent, int width) {
  styling::Border b = styling::RoundedBorder();
  b.left = "┤";
  return RenderFrame(fmt::format("{:3.0f}%", scrollPercent * 100), b, width, false);
}

std::string renderDiffLineForColumnWithStyle(DiffLineType type, std::string_view content, int number,
                                             const theme::Theme& t, int width, bool left) {
  const char* marker = type == DiffLineAdded ? "+" : type == DiffLineDeleted ? "-" : " ";
  std::string text = fmt::format("{:4d}{} {}", number, marker, PlainText(content));
  const Style* style = left ? &t.DiffLeftColumnStyle : &t.DiffRightColumnStyle;
  if (type == DiffLineContext) {
    style = &t.DiffContextLineStyle;
  } else if (type == DiffLineAdded && !left) {
    style = &t.DiffAddedLineStyle;
  } else if (type == DiffLineDeleted && left) {
    style = &t.DiffDeletedLineStyle;
  }
  size_t w = static_cast<size_t>(std::max(0, width));
  if (text.size() > w) text = std::string(fs::CutToBytes(text, w));
  if (text.size() < w) text.append(w - text.size(), ' ');
  return style->Render(text);
}

std::string renderSideBySideDiff(const ParsedDiff& diff, const SharedAttr& attr) {
  const theme::Theme& t = attr.Theme;
  int c = ColumnWidth(attr.Width);
  std::string out;
  for (const DiffFile& f : diff.Files) {
    out += t.DiffFileTreeStyle.Render(FileTitle(f)) + "\n\n";
    for (const DiffHunk& h : f.Hunks) {
      out += t.DiffSeparatorStyle.Render(PlainText(h.Header)) + "\n";
      for (const DiffLine& l : h.Lines) out += RenderLineRow(l, t, c) + "\n";
      out += "\n";
    }
  }
  return out;
}

sideBySideDiffView NewSideBySideDiffView(std::string title, std::string text, const SharedAttr& attr) {
  return sideBySideDiffView(std::move(title), std::move(text), attr);
}

sideBySideDiffView::sideBySideDiffView(std::string title, std::string text, const SharedAttr& attr)
    : content_(std::move(text)), title_(std::move(title)), attr_(&attr) {
  log::Debug("NewSideBySideDiffView", "content", content_);
  parsedDiff_ = ParseUnifiedDiff(content_);
  width_ = std::max(0, attr.Width - fileTreeWidth - 2);
  height_ = ViewportHeight(attr.Height);
  if (!parsedDiff_.Files.empty()) {
    updateContentForSelectedFile();
  } else {
    buildTextRows();
  }
}

void sideBySideDiffView::buildTextRows() {
  rows_.clear();
  std::string_view rest = content_;
  for (;;) {
    size_t nl = rest.find('\n');
    rows_.push_back(Row{Row::Text, nullptr, nullptr, nullptr, rest.substr(0, nl)});
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
}

// The rows of the selected file, laid out as renderSideBySideDiff lays out one file.
void sideBySideDiffView::updateContentForSelectedFile() {
  if (selectedFileIdx_ < 0 || selectedFileIdx_ >= static_cast<int>(parsedDiff_.Files.size())) return;
  const DiffFile& f = parsedDiff_.Files[static_cast<size_t>(selectedFileIdx_)];
  rows_.clear();
  rows_.push_back(Row{Row::Title, &f});
  rows_.push_back(Row{Row::Blank});
  for (const DiffHunk& h : f.Hunks) {
    rows_.push_back(Row{Row::HunkHeader, &f, &h});
    for (const DiffLine& l : h.Lines) rows_.push_back(Row{Row::Line, &f, &h, &l});
    rows_.push_back(Row{Row::Blank});
  }
  rows_.push_back(Row{Row::Blank});  // the text ends with a line break
  scrollTo(yOffset_);
}

int sideBySideDiffView::totalLines() const { return static_cast<int>(rows_.size()); }

void sideBySideDiffView::scrollTo(int offset) {
  int maxOffset = std::max(0, totalLines() - height_);
  yOffset_ = std::clamp(offset, 0, maxOffset);
}

double sideBySideDiffView::scrollPercent() const {
  int span = totalLines() - height_;
  if (span <= 0) return 1.0;
  return std::clamp(static_cast<double>(yOffset_) / span, 0.0, 1.0);
}

std::string sideBySideDiffView::renderRow(const Row& row) const {
  const theme::Theme& t = attr_->Theme;
  switch (row.kind) {
    case Row::Title:
      return t.DiffFileTreeStyle.Render(FileTitle(*row.file));
    case Row::HunkHeader:
      return t.DiffSeparatorStyle.Render(PlainText(row.hunk->Header));
    case Row::Line:
      return RenderLineRow(*row.line, t, ColumnWidth(width_));
    case Row::Text:
      return PlainText(row.text);
    case Row::Blank:
      break;
  }
  return "";
}

std::string sideBySideDiffView::renderDiffWithHorizontalScroll() const {
  std::string out;
  for (int i = 0; i < height_; ++i) {
    if (i > 0) out += '\n';
    int index = yOffset_ + i;
    std::string line = index < totalLines() ? renderRow(rows_[static_cast<size_t>(index)]) : "";
    line = FitCells(std::move(line), width_);
    if (horizontalScroll_ > 0) line = styling::Cut(line, horizontalScroll_);
    out += line;
  }
  return out;
}

std::string sideBySideDiffView::renderFileTree() const {
  const theme::Theme& t = attr_->Theme;
  const int w = fileTreeWidth;
  std::vector<std::string> lines;
  lines.push_back(t.DiffFileTreeStyle.Render(FitCells("Files Changed", w)));
  for (size_t i = 0; i < parsedDiff_.Files.size(); ++i) {
    const DiffFile& f = parsedDiff_.Files[i];
    std::string name;
    if (f.NewName == "/dev/null") {
      name = f.OldName + " (deleted)";
    } else if (f.OldName == "/dev/null") {
      name = f.NewName + " (new)";
    } else {
      name = f.NewName;
    }
    name = PlainText(name);
    if (name.size() > static_cast<size_t>(w - 2)) name = std::string(fs::CutToBytes(name, w - 5)) + "...";
    const Style& style = static_cast<int>(i) == selectedFileIdx_ ? t.DiffFileTreeSelectedStyle : t.DiffFileTreeStyle;
    lines.push_back(style.Render(FitCells(name, w)));
  }
  while (static_cast<int>(lines.size()) < height_) lines.push_back(t.DiffFileTreeStyle.Render(std::string(w, ' ')));
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

std::string sideBySideDiffView::headerView() const { return diffHeaderView(title_, attr_->Width); }
std::string sideBySideDiffView::footerView() const { return diffFooterView(scrollPercent(), attr_->Width); }

term::Cmd sideBySideDiffView::Update(const term::Msg& msg) {
  const auto* key = msg.as<term::KeyMsg>();
  if (!key || !attr_) return nullptr;
  int files = static_cast<int>(parsedDiff_.Files.size());
  if (key->Is("left") || key->Is("h")) {
    focusedPanel_ = 0;
  } else if (key->Is("right") || key->Is("l")) {
    focusedPanel_ = 1;
  } else if (key->Is("up") || key->Is("k")) {
    if (focusedPanel_ == 0) {
      if (selectedFileIdx_ > 0) {
        --selectedFileIdx_;
        updateContentForSelectedFile();
      }
    } else {
      scrollTo(yOffset_ - 1);
    }
  } else if (key->Is("down") || key->Is("j")) {
    if (focusedPanel_ == 0) {
      if (selectedFileIdx_ < files - 1) {
        ++selectedFileIdx_;
        updateContentForSelectedFile();
      }
    } else {
      scrollTo(yOffset_ + 1);
    }
  } else if (focusedPanel_ == 1 && key->Is("shift+left")) {
    horizontalScroll_ = std::max(0, horizontalScroll_ - 5);
  } else if (focusedPanel_ == 1 && key->Is("shift+right")) {
    horizontalScroll_ += 5;
  } else if (keys_.PageUp.Matches(*key)) {
    scrollTo(yOffset_ - height_);
  } else if (keys_.PageDown.Matches(*key)) {
    scrollTo(yOffset_ + height_);
  } else if (keys_.HalfPageUp.Matches(*key)) {
    scrollTo(yOffset_ - height_ / 2);
  } else if (keys_.HalfPageDown.Matches(*key)) {
    scrollTo(yOffset_ + height_ / 2);
  } else if (keys_.Top.Matches(*key)) {
    scrollTo(0);
  } else if (keys_.Bottom.Matches(*key)) {
    scrollTo(totalLines());
  }
  return nullptr;
}

std::string sideBySideDiffView::View() const {
  if (!attr_) return "";
  Style focus = Style().Border(styling::RoundedBorder()).BorderForeground(styling::Color("#00FF00"));
  std::string tree = renderFileTree();
  std::string diff = renderDiffWithHorizontalScroll();
  if (focusedPanel_ == 0) {
    tree = focus.Render(tree);
  } else {
    diff = focus.Render(diff);
  }
  std::string help = theme::RenderHelp("esc: back | h/l: switch panel | ↑/↓: navigate | shift+h/l: h-scroll",
                                       attr_->Theme, attr_->Width);
  return fmt::format("{}\n{}\n{}\n{}", headerView(), styling::JoinHorizontal(styling::Top, tree, diff), footerView(),
                     help);
}

pagerView NewPagerView(std::string title, std::string_view text, const SharedAttr& attr) {
  return pagerView(std::move(title), text, attr);
}

pagerView::pagerView(std::string title_, std::string_view text, const SharedAttr& attr)
    : title(std::move(title_)), sharedAttr(&attr) {
  log::Debug("NewPagerView", "content", text);
  const theme::Theme& t = attr.Theme;
  std::string_view rest = text;
  for (bool first = true;; first = false) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string rendered;
    if (line.starts_with("+")) {
      rendered = theme::RenderAddedLines(line, t, attr.Width);
    } else if (line.starts_with("-")) {
      rendered = theme::RenderDeletedLines(line, t, attr.Width);
    } else {
      rendered = theme::RenderOriginalLines(line, t, attr.Width);
    }
    content += (first ? "" : "\n") + rendered;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  viewport = widgets::Viewport(attr.Width, ViewportHeight(attr.Height));
  viewport.SetContent(content);
}

std::string pagerView::headerView() const { return diffHeaderView(title, viewport.Width()); }
std::string pagerView::footerView() const { return diffFooterView(viewport.ScrollPercent(), viewport.Width()); }

std::string pagerView::View() const {
  if (!sharedAttr) return "";
  return fmt::format("{}\n{}\n{}\n{}", headerView(), viewport.View(), footerView(),
                     theme::RenderHelp("esc: go back", sharedAttr->Theme, sharedAttr->Width));
}

}  // namespace tolva::tui
