/*
 * Draws patches for the terminal as two columns, and also holds a simpler one-column pager. A
 * patch is parsed once into files, hunks and lines; the selected file is then laid out as small
 * index rows, and a row becomes styled text when it scrolls into sight. Drawn rows, the file tree,
 * the help line, word changes and code colours are kept in a cache that const methods fill, so a
 * change of selection, layout or look has to clear the matching part. Key and window-size messages
 * change the selection, offsets and options, and View puts header, panels, footer and help
 * together from that state.
 */
#include "tui/diff_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include <yaml-cpp/yaml.h>

#include "base/log.h"
#include "dottolva/config.h"
#include "styling/ansi.h"
#include "styling/border.h"
#include "styling/join.h"
#include "styling/profile.h"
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
  // The byte positions of word changes and code colours count in this cleaned text, not in the raw
  // patch line, because a tab grows from one byte to four. Code that uses such spans must cut the
  // PlainText result.
  std::string clean = styling::StripTerminalControls(s);
  std::string out;
  out.reserve(clean.size());
  for (char c : clean) {
    if (c == '\t') {
      // Four spaces whatever the column, so the width of a line does not depend on where it is
      // drawn.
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
    // Measured again because a cut that meets a wide character may come out narrower than asked;
    // the padding below then fills the gap.
    cells = styling::StringWidth(line);
  }
  if (cells < width) line.append(static_cast<size_t>(width - cells), ' ');
  return line;
}

// The header's box and the footer's box are three lines each.
constexpr int kHeaderLines = 3, kFooterLines = 3;

// Works from the screen height alone: 40 lines give (40 - 6) * 0.9 = 30.6, so 30. A screen shorter
// than 6 lines gives a negative value, which becomes 0.
int PartViewportHeight(int screenHeight) {
  // The header and the footer hold two line breaks each.
  double h = std::floor((screenHeight - 2 - 2 - 2) * 0.9);
  return h < 0 ? 0 : static_cast<int>(h);
}

// The names come from the patch, so they are cleaned like its lines; a line break inside a name
// would otherwise split the title row.
std::string FileTitle(const DiffFile& f) {
  std::string name = f.OldName == f.NewName ? f.NewName : fmt::format("{} → {}", f.OldName, f.NewName);
  return fmt::format("📄 {}", PlainText(name));
}

// The separator between the columns takes 3 cells. A width of 100 gives 48 per column, 99 cells
// with the separator, and FitCells pads the last one. Very small widths give 0, never a negative
// count, which callers rely on when they build strings of this length.
int ColumnWidth(int width) { return std::max(0, (width - 4) / 2); }

// Returns a reference into the theme, and RenderCell tells styles apart by address, so the theme
// must outlive the drawing. An added line asked for on the left, or a deleted one on the right,
// gets the plain column style.
const Style& CellStyle(DiffLineType type, const theme::Theme& t, bool left) {
  if (type == DiffLineContext) return t.DiffContextLineStyle;
  if (type == DiffLineAdded && !left) return t.DiffAddedLineStyle;
  if (type == DiffLineDeleted && left) return t.DiffDeletedLineStyle;
  return left ? t.DiffLeftColumnStyle : t.DiffRightColumnStyle;
}

std::string Gutter(DiffLineType type, int number) {
  const char* marker = type == DiffLineAdded ? "+" : type == DiffLineDeleted ? "-" : " ";
  return fmt::format("{:4d}{} ", number, marker);
}

// Owns nothing: the text and the style it points to must live until RenderCell returns.
struct Piece {
  std::string_view text;
  const Style* style;
};

// One cell exactly `width` display cells wide: the gutter, then the pieces of the content with
// their first `skip` cells dropped, padded with spaces. Cut and padded by display width, never
// inside a character: a wide character split by either edge becomes spaces.
std::string RenderCell(std::string_view gutter, const std::vector<Piece>& content, const Style& base, int width,
                       int skip) {
  // Neighbouring text with the same style pointer gathers in `run` and is rendered in one go,
  // which keeps escape sequences few. `left` counts the cells still free and never goes below
  // zero.
  std::string out, run;
  const Style* runStyle = &base;
  int left = std::max(0, width);
  auto put = [&](std::string_view text, int cells, const Style* style) {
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
  // The gutter is written before `skip` is looked at, so line numbers and markers stay in place
  // while the content scrolls sideways.
  for (size_t i = 0; i < gutter.size() && left > 0;) {
    styling::Grapheme g = styling::NextGrapheme(gutter, i);
    if (g.width > left) break;
    put(gutter.substr(i, g.size), g.width, &base);
    i += g.size;
  }
  for (const Piece& piece : content) {
    for (size_t i = 0; i < piece.text.size() && left > 0;) {
      styling::Grapheme g = styling::NextGrapheme(piece.text, i);
      std::string_view text = piece.text.substr(i, g.size);
      i += g.size;
      if (skip > 0) {
        if (g.width <= skip) {
          skip -= g.width;
        } else {
          // The skip ends inside a wide character. With 1 cell left to skip and a character 2
          // cells wide, its second half becomes one space, so what follows stays in its column.
          spaces(g.width - skip, piece.style);
          skip = 0;
        }
        continue;
      }
      if (g.width > left) {
        // The character does not fit in the cells that remain, so they become spaces in its style.
        // That brings `left` to 0, which also stops the pieces after this one.
        spaces(left, piece.style);
        break;
      }
      put(text, g.width, piece.style);
    }
  }
  spaces(left, &base);
  if (!run.empty()) out += runStyle->Render(run);
  return out;
}

// The box is three lines high and the rule one, so centring puts the rule level with the text. The
// rule fills what the box leaves of `width`; a box already that wide gets none.
std::string RenderFrame(std::string_view text, const styling::Border& border, int width, bool header) {
  Style box = Style().Border(border).Padding(0, 1);
  std::string boxed = box.Render(text);
  std::string rule;
  int n = std::max(0, width - styling::Width(boxed));
  for (int i = 0; i < n; ++i) rule += "─";
  return header ? styling::JoinHorizontal(styling::Center, boxed, rule)
                : styling::JoinHorizontal(styling::Center, rule, boxed);
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// The order of the tests decides the label: a deleted binary file shows its old name with
// "(binary)". Renamed is set just for renames without edits, so a file renamed and edited appears
// under its new name with no label.
std::string TreeName(const DiffFile& f) {
  std::string name;
  if (f.Binary) {
    name = (f.NewName == "/dev/null" ? f.OldName : f.NewName) + " (binary)";
  } else if (f.NewName == "/dev/null") {
    name = f.OldName + " (deleted)";
  } else if (f.OldName == "/dev/null") {
    name = f.NewName + " (new)";
  } else if (f.Renamed) {
    name = f.NewName + " (renamed)";
  } else {
    name = f.NewName;
  }
  return PlainText(name);
}

// What the diff panel says of a file that has no lines to show.
std::vector<std::string> FileNotes(const DiffFile& f) {
  // The number and order of the notes must depend on the file alone: the layout stores a note's
  // index in its row, and renderRow builds the list again to look it up. A rename that also
  // changes the mode gives two notes.
  std::vector<std::string> notes;
  if (f.Binary) notes.emplace_back("Binary file changed");
  if (f.Renamed) notes.emplace_back("Renamed, content unchanged");
  if (!f.OldMode.empty() && !f.NewMode.empty() && f.OldName != "/dev/null" && f.NewName != "/dev/null") {
    notes.push_back(PlainText(fmt::format("Mode changed from {} to {}", f.OldMode, f.NewMode)));
  }
  // The parser fills in modes only for files known from git's header alone, so a mode together
  // with a "/dev/null" side and no hunks means a file created or deleted empty.
  if (!f.Binary && f.Hunks.empty() && (f.OldName == "/dev/null" || f.NewName == "/dev/null") &&
      !(f.OldMode.empty() && f.NewMode.empty())) {
    notes.emplace_back(f.OldName == "/dev/null" ? "New empty file" : "Deleted empty file");
  }
  return notes;
}

}  // namespace

// Holds the addresses of this key map's own bindings, so the groups are valid only while the map
// lives and stays where it is.
std::vector<widgets::HelpGroup> DiffViewKeyMap::FullHelp() const {
  return {{&TreePanel, &DiffPanel, &Up, &Down, &PrevFile, &NextFile, &PrevHunk, &NextHunk},
          {&PageUp, &PageDown, &HalfPageUp, &HalfPageDown, &Top, &Bottom, &ScrollLeft, &ScrollRight},
          {&Words, &Align, &Syntax, &Help, &Leave}};
}

// The short list for the bottom line. Page and half-page keys appear only in FullHelp, and the
// help key is left out because helpView passes it separately.
std::vector<widgets::HelpEntry> DiffViewKeyMap::HelpEntries() const {
  return {{{&Leave}},
          {{&TreePanel, &DiffPanel}, "switch panel"},
          {{&Up, &Down}, "navigate"},
          {{&ScrollLeft, &ScrollRight}, "h-scroll"},
          {{&NextHunk, &PrevHunk}, "hunk"},
          {{&NextFile, &PrevFile}, "file"},
          {{&Top, &Bottom}, "top/bottom"},
          {{&Words}, "words"},
          {{&Align}, "align"},
          {{&Syntax}, "syntax"}};
}

std::string diffHeaderView(std::string_view title, int width) {
  styling::Border b = styling::RoundedBorder();
  // The box's right edge becomes a tee so that the rule joins it; the footer does the same on its
  // left.
  b.right = "├";
  return RenderFrame(title, b, width, true);
}

std::string diffFooterView(double scrollPercent, int width) {
  styling::Border b = styling::RoundedBorder();
  b.left = "┤";
  // The number is padded to three places, so the box keeps its width from "  0%" to "100%" and the
  // rule beside it does not jump while scrolling.
  return RenderFrame(fmt::format("{:3.0f}%", scrollPercent * 100), b, width, false);
}

// The plain way to draw a cell: one style for the whole content, no changed words, no code colours
// and no sideways scroll. The view's own cells go through renderLineCell instead.
std::string renderDiffLineForColumnWithStyle(DiffLineType type, std::string_view content, int number,
                                             const theme::Theme& t, int width, bool left) {
  const Style& style = CellStyle(type, t, left);
  std::string text = PlainText(content);
  return RenderCell(Gutter(type, number), {{text, &style}}, style, width, 0);
}

namespace {

// One row for one diff line. An added or deleted line leaves the other column blank at full width,
// so the separators stay in line. A context line carries its old-side number in both columns, the
// one DiffLine holds for it.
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

}  // namespace

// Renders the whole diff, file after file, into one string at the full width of `attr`.
// updateContentForSelectedFile follows the same order of title, blank line, header, lines and
// blank line, so a change of layout here belongs there too.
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

// A missing setting counts as off. Words is not read here and keeps the default of
// DiffViewOptions.
DiffViewOptions DiffViewOptionsFromConfig() {
  DiffViewOptions o;
  o.Aligned = dottolva::ConfigStore().GetBool("display_config.diff_view_config.aligned_rows").value_or(false);
  o.Syntax = dottolva::ConfigStore().GetBool("display_config.diff_view_config.syntax_colours").value_or(false);
  return o;
}

sideBySideDiffView NewSideBySideDiffView(std::string title, std::string text, const SharedAttr& attr) {
  return sideBySideDiffView(std::move(title), std::move(text), attr);
}

sideBySideDiffView::sideBySideDiffView(std::string title, std::string text, const SharedAttr& attr,
                                       DiffViewOptions options)
    : content_(std::make_shared<const std::string>(std::move(text))),
      title_(std::move(title)),
      attr_(&attr),
      options_(options) {
  // The members set above come first for a reason: the parsed lines view the string behind
  // `content_`, and laying out the rows asks for the screen size, which needs `attr_`. The view
  // keeps only the address of `attr`, so that object must outlive it.
  log::Debug("NewSideBySideDiffView", "content", *content_);
  parsedDiff_ = ParseUnifiedDiff(content_);
  // Both sizes start equal to the shared one, so screen() reports it until a size message arrives
  // or the shared size changes.
  sized_ = attrWhenSized_ = {attr.Width, attr.Height};
  if (!parsedDiff_.Files.empty()) {
    updateContentForSelectedFile();
  } else {
    // Text with no file in it is still shown, line by line, as it stands.
    buildTextRows();
  }
}

void sideBySideDiffView::buildTextRows() {
  rows_.clear();
  hunkRows_.clear();
  std::string_view all = *content_;
  for (size_t start = 0;;) {
    size_t nl = all.find('\n', start);
    size_t end = nl == std::string_view::npos ? all.size() : nl;
    // A text row keeps the offset and length of its line within `content_` in the fields that hold
    // line indices for diff rows. "a\n" gives (0, 1) and (2, 0), so a final line break leaves an
    // empty last row, and empty text gives one empty row.
    rows_.push_back(Row{Row::Text, -1, static_cast<int32_t>(start), static_cast<int32_t>(end - start)});
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

// Null when the patch has no files. Rows that refer to a hunk or a file exist only when this is
// not null, which is why the drawing code uses the result without a test.
const DiffFile* sideBySideDiffView::selectedFile() const {
  if (selectedFileIdx_ < 0 || selectedFileIdx_ >= static_cast<int>(parsedDiff_.Files.size())) return nullptr;
  return &parsedDiff_.Files[static_cast<size_t>(selectedFileIdx_)];
}

// The rows of the selected file, laid out as renderSideBySideDiff lays out one file (or with
// the k-th deleted and k-th added line of each run on one row).
void sideBySideDiffView::updateContentForSelectedFile() {
  const DiffFile* f = selectedFile();
  if (!f) return;
  rows_.clear();
  hunkRows_.clear();
  // Drawn rows are kept by row number, word changes and code colours by hunk and line. For another
  // file or another layout the same numbers would name different text, so everything goes.
  caches_ = Caches();
  rows_.push_back(Row{Row::Title});
  rows_.push_back(Row{Row::Blank});
  if (auto notes = static_cast<int32_t>(FileNotes(*f).size())) {
    for (int32_t i = 0; i < notes; ++i) rows_.push_back(Row{Row::Note, -1, i});
    rows_.push_back(Row{Row::Blank});
  }
  for (size_t hi = 0; hi < f->Hunks.size(); ++hi) {
    const std::vector<DiffLine>& lines = f->Hunks[hi].Lines;
    auto h = static_cast<int32_t>(hi);
    // Header rows are added from top to bottom, so this list is sorted; the jumps between hunks
    // search it by halving and depend on that.
    hunkRows_.push_back(static_cast<int>(rows_.size()));
    rows_.push_back(Row{Row::HunkHeader, h});
    int32_t n = static_cast<int32_t>(lines.size());
    for (int32_t i = 0; i < n;) {
      if (lines[i].Type != DiffLineDeleted) {
        if (lines[i].Type == DiffLineContext) {
          // An aligned context row holds the same index twice, which is how renderRow recognises
          // it. A plain row has -1 in its last field, meaning there is no partner to compare words
          // with.
          rows_.push_back(options_.Aligned ? Row{Row::Pair, h, i, i} : Row{Row::Line, h, i, -1});
        } else {
          rows_.push_back(options_.Aligned ? Row{Row::Pair, h, -1, i} : Row{Row::Line, h, i, -1});
        }
        ++i;
        continue;
      }
      // A run: deleted lines, then the added lines that replace them; the k-th of each pair up.
      int32_t del = i, add = i;
      while (add < n && lines[add].Type == DiffLineDeleted) ++add;
      int32_t end = add;
      while (end < n && lines[end].Type == DiffLineAdded) ++end;
      int32_t dels = add - del, adds = end - add;
      if (options_.Aligned) {
        for (int32_t k = 0; k < std::max(dels, adds); ++k) {
          rows_.push_back(Row{Row::Pair, h, k < dels ? del + k : -1, k < adds ? add + k : -1});
        }
      } else {
        for (int32_t k = 0; k < dels; ++k) rows_.push_back(Row{Row::Line, h, del + k, k < adds ? add + k : -1});
        for (int32_t k = 0; k < adds; ++k) rows_.push_back(Row{Row::Line, h, add + k, k < dels ? del + k : -1});
      }
      // Line `i` was a deleted one, so `end` is at least i + 1 and the loop moves on.
      i = end;
    }
    rows_.push_back(Row{Row::Blank});
  }
  rows_.push_back(Row{Row::Blank});  // the text ends with a line break
  // The new layout may be shorter than the old one, so the offset kept from before is brought back
  // into range.
  scrollTo(yOffset_);
}

// The size from the last message holds while the shared size stays what it was when the message
// came. Shared 80x24 and a message of 100x30 give 100x30; once the shared size turns to 120x40,
// that is newer and wins.
sideBySideDiffView::Size sideBySideDiffView::screen() const {
  if (!attr_) return {};
  if (attr_->Width != attrWhenSized_.width || attr_->Height != attrWhenSized_.height) return {attr_->Width, attr_->Height};
  return sized_;
}

// Forgets every drawing made for another size, scroll offset, option, colour profile or theme.
void sideBySideDiffView::checkLook() const {
  Size size = screen();
  // The leave key's text is part of the look because the help line shows it. Aligned is absent
  // because switching it lays the rows out again and drops all caches. The vertical offset is
  // absent because drawn rows are kept by row number.
  Caches::Look look{size.width,   size.height,        horizontalScroll_, options_.Words, syntaxOn(),
                    styling::DefaultProfile(), attr_->Theme, keys_.Leave.HelpKey() + keys_.Leave.HelpDesc()};
  if (look == caches_.look) return;
  // Word changes and code spans stay: they are positions in the text and do not depend on how it
  // is drawn.
  caches_.drawn.clear();
  caches_.help.reset();
  caches_.tree = {};
  caches_.look = std::move(look);
}

std::string sideBySideDiffView::helpView() const {
  checkLook();
  if (!caches_.help) {
    caches_.help = HelpLineEndingWithHelpKey(keys_.HelpEntries(), keys_.Help, attr_->Theme, screen().width);
    // The height is stored with the text because viewportHeight needs it. The help depends on the
    // screen's width, not on the panel's height, so the two do not call each other in a circle.
    caches_.helpHeight = styling::Height(*caches_.help);
  }
  return *caches_.help;
}

// The Part's height while everything fits; less on short windows, so that the title, the
// panels, the scroll position and the help all stay on screen.
int sideBySideDiffView::panelHeight(int helpLines) const {
  int h = screen().height;
  int fits = h - kHeaderLines - kFooterLines - helpLines - 2;  // 2: the focused panel's border
  // With one help line, 24 screen lines leave room for 24 - 3 - 3 - 1 - 2 = 15, less than the 16
  // of PartViewportHeight, so 15. At 40 lines there is room for 31 and the 30 of
  // PartViewportHeight holds.
  return std::max(0, std::min(PartViewportHeight(h), fits));
}

int sideBySideDiffView::viewportHeight() const {
  if (!attr_) return 0;
  // Called for its effect: it brings `helpHeight` up to date for the current look before the next
  // line reads it.
  helpView();
  return panelHeight(caches_.helpHeight);
}

// The tree takes its own padding and edge beside the focused panel's border out of the width.
int sideBySideDiffView::viewportWidth() const {
  if (!attr_) return 0;
  int tree = fileTreeWidth + attr_->Theme.DiffFileTreeStyle.GetHorizontalFrameSize();
  // The 2 is the border of the focused panel. Just one panel has it at a time, so the diff keeps
  // its width when the focus moves.
  return std::max(0, screen().width - tree - 2);
}

int sideBySideDiffView::totalLines() const { return static_cast<int>(rows_.size()); }

// Limited on reading as well, because the panel can grow through a new size or a shorter help line
// without scrollTo being called.
int sideBySideDiffView::yOffset() const {
  return std::clamp(yOffset_, 0, std::max(0, totalLines() - viewportHeight()));
}

void sideBySideDiffView::scrollTo(int offset) {
  int maxOffset = std::max(0, totalLines() - viewportHeight());
  yOffset_ = std::clamp(offset, 0, maxOffset);
}

double sideBySideDiffView::scrollPercent() const {
  int span = totalLines() - viewportHeight();
  // When everything fits there is nothing to scroll, and the footer says 100%; this also avoids
  // dividing by zero. With 120 rows, a height of 20 and an offset of 25 the result is 0.25.
  if (span <= 0) return 1.0;
  return std::clamp(static_cast<double>(yOffset()) / span, 0.0, 1.0);
}

const std::optional<WordChanges>& sideBySideDiffView::wordChanges(int hunk, int deleted, int added) const {
  // The deleted line alone identifies the pair, since the layout gives it at most one partner.
  // Both cells of a pair thus share one comparison, provided callers pass the deleted index first.
  uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(hunk)) << 32) | static_cast<uint32_t>(deleted);
  auto& words = caches_.words;
  auto it = words.find(key);
  if (it != words.end()) return it->second;
  // Only what is drawn is compared; a long session of scrolling must not keep every pair.
  if (words.size() > 4096) words.clear();
  const std::vector<DiffLine>& lines = selectedFile()->Hunks[static_cast<size_t>(hunk)].Lines;
  std::string a = PlainText(lines[static_cast<size_t>(deleted)].Content);
  std::string b = PlainText(lines[static_cast<size_t>(added)].Content);
  // An empty result is stored too, so a pair without word changes is not compared again. The
  // reference is good until the cache is next cleared, which a later call may do.
  return words.emplace(key, DiffWords(a, b)).first->second;
}

bool sideBySideDiffView::syntaxOn() const {
  // Code colours need at least 256 colours; on a lesser profile the option can be on without any
  // effect.
  styling::Profile p = styling::DefaultProfile();
  return options_.Syntax && (p == styling::Profile::TrueColor || p == styling::Profile::ANSI256);
}

// The spans of one line on one side (old: context and deleted lines; new: context and added),
// highlighted in order from where the side's highlighter stands. Far jumps start afresh a
// little before the line rather than highlighting everything in between.
const std::vector<SyntaxSpan>* sideBySideDiffView::syntaxSpans(int hunk, int index, bool left) const {
  constexpr int kLeadIn = 100, kFarthestWalk = 1000;
  const DiffFile* f = selectedFile();
  // Each side of a hunk has its own highlighter, because what one line leaves open, such as a
  // block comment, must carry on through that side's lines and not through the other's.
  uint64_t key = static_cast<uint64_t>(hunk) * 2 + (left ? 0 : 1);
  Caches::Side& side = caches_.syntax[key];
  if (side.unknown) return nullptr;
  if (!side.highlighter) {
    side.highlighter = NewSyntaxHighlighter(f->NewName == "/dev/null" ? f->OldName : f->NewName);
    if (!side.highlighter) {
      // Remembered, so that an unknown language is not looked up again for every line drawn.
      side.unknown = true;
      return nullptr;
    }
  }
  if (auto it = side.lines.find(index); it != side.lines.end()) return &it->second;
  // A line dropped here lies before `side.next`, so the test below restarts the highlighter when
  // it is wanted again.
  if (side.lines.size() > 8192) side.lines.clear();
  // Scrolling up past what was kept starts before the line as well.
  if (index < side.next || index - side.next > kFarthestWalk) {
    side.highlighter->Reset();
    side.next = std::max(0, index - kLeadIn);
  }
  const std::vector<DiffLine>& lines = f->Hunks[static_cast<size_t>(hunk)].Lines;
  DiffLineType own = left ? DiffLineDeleted : DiffLineAdded;
  for (; side.next <= index; ++side.next) {
    const DiffLine& l = lines[static_cast<size_t>(side.next)];
    // Lines of the other side are passed over without reaching the highlighter, yet `next` still
    // counts them, because it is an index into the whole hunk.
    if (l.Type != own && l.Type != DiffLineContext) continue;
    side.lines[side.next] = side.highlighter->Line(PlainText(l.Content));
  }
  auto it = side.lines.find(index);
  // Null when the line asked for belongs to the other side and so was never highlighted here.
  return it == side.lines.end() ? nullptr : &it->second;
}

// A code colour over a cell's style, made once per theme and kind.
const Style& sideBySideDiffView::syntaxStyle(SyntaxKind kind, const Style& base, int baseId) const {
  auto n = static_cast<size_t>(SyntaxKind::Count);
  auto& styles = caches_.syntaxStyles;
  // Sized once and never grown afterwards, because pieces keep pointers to these slots while a
  // cell is drawn. renderLineCell uses base ids 0 to 2.
  if (styles.empty()) styles.resize(n * 4);
  std::optional<Style>& slot = styles[static_cast<size_t>(baseId) * n + static_cast<size_t>(kind)];
  if (!slot) {
    const theme::Theme& t = attr_->Theme;
    const Style* fg = nullptr;
    switch (kind) {
      case SyntaxKind::Keyword: fg = &t.SyntaxKeywordStyle; break;
      case SyntaxKind::Type: fg = &t.SyntaxTypeStyle; break;
      case SyntaxKind::String: fg = &t.SyntaxStringStyle; break;
      case SyntaxKind::Comment: fg = &t.SyntaxCommentStyle; break;
      case SyntaxKind::Number: fg = &t.SyntaxNumberStyle; break;
      case SyntaxKind::Preproc: fg = &t.SyntaxPreprocStyle; break;
      case SyntaxKind::Function: fg = &t.SyntaxFunctionStyle; break;
      default: break;
    }
    slot = fg ? fg->Inherit(base) : base;
  }
  return *slot;
}

std::string sideBySideDiffView::renderLineCell(int hunk, int index, int partner, bool left) const {
  const theme::Theme& t = attr_->Theme;
  const DiffLine& line = selectedFile()->Hunks[static_cast<size_t>(hunk)].Lines[static_cast<size_t>(index)];
  // A file whose language is unknown stays as it is without code colours.
  const std::vector<SyntaxSpan>* code = syntaxOn() ? syntaxSpans(hunk, index, left) : nullptr;
  // With code colours the text no longer shows whether a line was added or deleted: the
  // column's tint behind it does.
  const Style& plainBase = CellStyle(line.Type, t, left);
  Style tinted;
  bool tint = code && line.Type != DiffLineContext;
  if (tint) tinted = plainBase.Inherit(left ? t.DiffLeftColumnStyle : t.DiffRightColumnStyle);
  const Style& base = tint ? tinted : plainBase;
  // Must name the same base style that `base` holds, since the finished code style is stored under
  // this number. Context lines share 0 because they look the same in both columns.
  int baseId = line.Type == DiffLineContext ? 0 : left ? 1 : 2;
  std::string text = PlainText(line.Content);
  std::string_view all = text;

  const std::vector<ChangedSpan>* words = nullptr;
  const Style* wordStyle = nullptr;
  if (options_.Words && partner >= 0 && line.Type != DiffLineContext) {
    bool deleted = line.Type == DiffLineDeleted;
    // The deleted index goes first whichever side is being drawn; the cell then takes the old or
    // the new half of the shared result.
    const std::optional<WordChanges>& changes = wordChanges(hunk, deleted ? index : partner, deleted ? partner : index);
    if (changes) {
      words = deleted ? &changes->Old : &changes->New;
      wordStyle = deleted ? &t.DiffDeletedWordStyle : &t.DiffAddedWordStyle;
    }
  }

  // The text cut where either a changed word or a code colour begins or ends; a changed word
  // wins over a code colour.
  std::vector<Piece> pieces;
  // Both indices only move forward, which requires spans in rising order. In "int x = 10;" with a
  // keyword at 0 to 3 and both a number and a changed word at 8 to 10, the pieces are 0 to 3 as
  // keyword, 3 to 8 plain, 8 to 10 as changed word and 10 to 11 plain.
  size_t w = 0, c = 0;
  for (size_t at = 0; at < all.size();) {
    while (words && w < words->size() && (*words)[w].End <= at) ++w;
    while (code && c < code->size() && (*code)[c].End <= at) ++c;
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
        if (style == &base) style = &syntaxStyle(span.Kind, base, baseId);
        end = std::min<size_t>(end, span.End);
      } else {
        end = std::min<size_t>(end, span.Begin);
      }
    }
    // At least one byte is taken each time, so the loop ends whatever the spans say.
    end = std::max(end, at + 1);
    pieces.push_back({all.substr(at, end - at), style});
    at = end;
  }
  return RenderCell(Gutter(line.Type, line.LineNumber), pieces, base, ColumnWidth(viewportWidth()), horizontalScroll_);
}

std::string sideBySideDiffView::renderRow(const Row& row) const {
  const theme::Theme& t = attr_->Theme;
  const DiffFile* f = selectedFile();
  int c = ColumnWidth(viewportWidth());
  std::string sep = t.DiffSeparatorStyle.Render(" │ ");
  auto blank = [&](const Style& style) { return style.Render(std::string(static_cast<size_t>(c), ' ')); };
  switch (row.kind) {
    case Row::Title:
      return t.DiffFileTreeStyle.Render(FileTitle(*f));
    case Row::HunkHeader:
      return t.DiffSeparatorStyle.Render(PlainText(f->Hunks[static_cast<size_t>(row.hunk)].Header));
    case Row::Note:
      // For a note row, `a` is the index into the list of notes.
      return FileNotes(*f)[static_cast<size_t>(row.a)];
    case Row::Line: {
      DiffLineType type = f->Hunks[static_cast<size_t>(row.hunk)].Lines[static_cast<size_t>(row.a)].Type;
      // A context line is neither added nor deleted, so both columns are drawn from the same
      // index.
      std::string left = type == DiffLineAdded ? blank(t.DiffLeftColumnStyle) : renderLineCell(row.hunk, row.a, row.b, true);
      std::string right =
          type == DiffLineDeleted ? blank(t.DiffRightColumnStyle) : renderLineCell(row.hunk, row.a, row.b, false);
      return left + sep + right;
    }
    case Row::Pair: {
      // A changed pair joins two different lines, so equal indices can only mean context. It
      // passes -1 as partner because there are no words to compare.
      bool context = row.a >= 0 && row.a == row.b;
      std::string left = row.a >= 0 ? renderLineCell(row.hunk, row.a, context ? -1 : row.b, true) : blank(t.DiffLeftColumnStyle);
      std::string right =
          row.b >= 0 ? renderLineCell(row.hunk, row.b, context ? -1 : row.a, false) : blank(t.DiffRightColumnStyle);
      return left + sep + right;
    }
    case Row::Text: {
      // Here `a` is the offset and `b` the length within the original text, as buildTextRows
      // stored them.
      std::string text = PlainText(std::string_view(*content_).substr(static_cast<size_t>(row.a), static_cast<size_t>(row.b)));
      return horizontalScroll_ > 0 ? styling::Cut(text, horizontalScroll_) : text;
    }
    case Row::Blank:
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
    // Done before any view is taken, since the result points into these strings. With height 30
    // and top 100, rows 70 to 159 stay, so a page in either direction is already drawn.
    std::erase_if(drawn, [&](const auto& row) { return row.first < top - height || row.first >= top + 2 * height; });
  }
  static const std::string kNoRow;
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
    // Fitted to the panel's width here, once per drawn row; panelsView joins the lines without
    // measuring them. The views returned hold until the cache changes.
    if (it == drawn.end()) it = drawn.emplace(index, FitCells(renderRow(rows_[static_cast<size_t>(index)]), width)).first;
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

// The first file shown in the tree: where the last move left it, moved just enough to show the
// selected file at the current height.
int sideBySideDiffView::treeTop() const {
  // One line of the panel goes to the title.
  int slots = std::max(1, viewportHeight() - 1);
  int files = static_cast<int>(parsedDiff_.Files.size());
  // With 10 slots, a stored top of 0 and file 12 selected, the range is 3 to 12, so the list moves
  // down to 3 and no further.
  int top = std::clamp(treeTop_, selectedFileIdx_ - slots + 1, selectedFileIdx_);
  // Keeps the last page full: no empty slots below the last file while others are hidden above.
  return std::clamp(top, 0, std::max(0, files - slots));
}

std::string sideBySideDiffView::renderFileTree() const {
  const theme::Theme& t = attr_->Theme;
  const int w = fileTreeWidth;
  int height = viewportHeight();
  int files = static_cast<int>(parsedDiff_.Files.size());
  int slots = std::max(0, height - 1);
  // The padding is taken from the ordinary tree style, so the selected row is as wide as its
  // neighbours.
  Style selected = t.DiffFileTreeSelectedStyle.Inherit(t.DiffFileTreeStyle)
                       .Padding(0, t.DiffFileTreeStyle.GetPadding()[1], 0, t.DiffFileTreeStyle.GetPadding()[3]);
  std::vector<std::string> lines;
  std::string title = "Files Changed";
  // The position, such as " 3/40", appears only when the list is too long to be seen whole.
  if (files > slots) title += fmt::format(" {}/{}", selectedFileIdx_ + 1, files);
  lines.push_back(t.DiffFileTreeStyle.Render(FitCells(title, w)));
  int top = treeTop();
  for (int i = top; i < files && i < top + slots; ++i) {
    std::string name = TreeName(parsedDiff_.Files[static_cast<size_t>(i)]);
    // A name wider than w - 2 cells is cut to w - 5 and three dots are added, which makes w - 2
    // again.
    if (styling::StringWidth(name) > w - 2) name = styling::Truncate(name, w - 5) + "...";
    lines.push_back((i == selectedFileIdx_ ? selected : t.DiffFileTreeStyle).Render(FitCells(name, w)));
  }
  while (static_cast<int>(lines.size()) < height) lines.push_back(t.DiffFileTreeStyle.Render(std::string(w, ' ')));
  if (height == 0) lines.clear();
  return JoinLines(lines);
}

const sideBySideDiffView::Caches::Tree& sideBySideDiffView::treeLines() const {
  int height = viewportHeight(), top = treeTop();
  checkLook();
  Caches::Tree& tree = caches_.tree;
  // Scrolling the diff changes none of these three values, so the tree is not drawn again for it.
  // A changed look is caught by checkLook, which resets the stored tree.
  if (tree.selected == selectedFileIdx_ && tree.top == top && tree.height == height) return tree;
  tree = {selectedFileIdx_, top, height, {}, 0};
  std::string drawn = renderFileTree();
  for (std::string_view line : styling::SplitLines(drawn)) tree.lines.emplace_back(line);
  std::vector<int> widths;
  for (const std::string& line : tree.lines) tree.width = std::max(tree.width, widths.emplace_back(styling::StringWidth(line)));
  // Brings the lines to the width of the widest, which panelsView takes as given when it places
  // the diff beside them.
  for (size_t i = 0; i < tree.lines.size(); ++i) tree.lines[i].append(static_cast<size_t>(tree.width - widths[i]), ' ');
  return tree;
}

// The tree and the diff panel side by side, the focused one in a green frame. Both are made of
// lines of known width, so nothing is measured again when only the rows in sight changed.
std::string sideBySideDiffView::panelsView() const {
  Style focus = Style().Border(styling::RoundedBorder()).BorderForeground(styling::Color("#00FF00"));
  const Caches::Tree& tree = treeLines();
  std::vector<std::string_view> diff = diffLines();
  if (diff.empty() || tree.lines.empty()) {
    // A window too short for any row: the general layout handles its empty blocks.
    std::string treeText = renderFileTree(), diffText = renderDiffWithHorizontalScroll();
    (focusedPanel_ == 0 ? treeText : diffText) = focus.Render(focusedPanel_ == 0 ? treeText : diffText);
    return styling::JoinHorizontal(styling::Top, treeText, diffText);
  }
  // The frame's pieces, taken from a framed "x" so that they carry the frame's colour.
  const styling::Border border = styling::RoundedBorder();
  std::string framedX = focus.Render("x");
  std::vector<std::string_view> sample = styling::SplitLines(framedX);
  std::string_view middle = sample[1];
  size_t x = middle.find('x');
  // These views reach into `framedX`, and so do those in `sample`; that string has to stay alive
  // and unchanged until the output is built.
  std::string_view left = middle.substr(0, x), right = middle.substr(x + 1);
  auto edge = [&](std::string_view line, const std::string& first, const std::string& fill, const std::string& last,
                  int width) {
    // Keeps whatever stands before the first corner and after the last one, which is where the
    // colour sequences are, and stretches the line between them from one fill character to
    // `width`.
    size_t at = line.find(first), end = line.rfind(last);
    std::string out(line.substr(0, at));
    out += first;
    for (int i = 0; i < width; ++i) out += fill;
    out += line.substr(end);
    return out;
  };
  int treeWidth = tree.width, diffWidth = viewportWidth();
  bool treeFocused = focusedPanel_ == 0;
  int innerWidth = treeFocused ? treeWidth : diffWidth;
  std::string top = edge(sample[0], border.topLeft, border.top, border.topRight, innerWidth);
  std::string bottom = edge(sample[2], border.bottomLeft, border.bottom, border.bottomRight, innerWidth);

  // The frame adds two lines to the focused panel. With 15 lines in each panel and the tree in
  // focus, the tree takes 17 rows and the diff 15.
  size_t treeRows = tree.lines.size() + (treeFocused ? 2 : 0), diffRows = diff.size() + (treeFocused ? 0 : 2);
  size_t rows = std::max(treeRows, diffRows);
  int leftWidth = treeWidth + (treeFocused ? styling::StringWidth(border.left) + styling::StringWidth(border.right) : 0);
  std::string out;
  out.reserve(rows * (tree.lines[0].size() + diff[0].size() + 64));
  std::vector<std::string_view> treeBlock(tree.lines.begin(), tree.lines.end());
  // Row r of a block, framed or not; false below the block.
  auto put = [&](size_t r, const std::vector<std::string_view>& block, bool frame) {
    if (!frame) {
      if (r >= block.size()) return false;
      out.append(block[r]);
    } else if (r == 0) {
      out.append(top);
    } else if (r <= block.size()) {
      out.append(left);
      out.append(block[r - 1]);
      out.append(right);
    } else if (r == block.size() + 1) {
      out.append(bottom);
    } else {
      return false;
    }
    return true;
  };
  for (size_t r = 0; r < rows; ++r) {
    if (r) out += '\n';
    // Below the end of the tree its whole width is filled with spaces, or the diff's remaining
    // lines would slide to the left. Nothing follows the diff, so a missing row there needs no
    // filling.
    if (!put(r, treeBlock, treeFocused)) out.append(static_cast<size_t>(leftWidth), ' ');
    put(r, diff, !treeFocused);
  }
  return out;
}

std::string sideBySideDiffView::headerView() const { return diffHeaderView(title_, screen().width); }
std::string sideBySideDiffView::footerView() const { return diffFooterView(scrollPercent(), screen().width); }

void sideBySideDiffView::selectFile(int index, bool toTop) {
  // Callers pass the neighbouring index without checking it: stepping past either end does
  // nothing, and choosing the current file again keeps its caches.
  if (index < 0 || index >= static_cast<int>(parsedDiff_.Files.size()) || index == selectedFileIdx_) return;
  selectedFileIdx_ = index;
  // Set before the layout is rebuilt, which would otherwise keep the old offset as far as the new
  // file allows. Moving through the tree does keep it.
  if (toTop) yOffset_ = 0;
  updateContentForSelectedFile();
  treeTop_ = treeTop();
}

term::Cmd sideBySideDiffView::Update(const term::Msg& msg) {
  if (!attr_) return nullptr;
  if (const auto* size = msg.as<term::WindowSizeMsg>()) {
    sized_ = {size->Width, size->Height};
    // Remembers the shared size at this moment, so screen() can tell when it changes later than
    // this message.
    attrWhenSized_ = {attr_->Width, attr_->Height};
    scrollTo(yOffset_);
    treeTop_ = treeTop();
    return nullptr;
  }
  const auto* key = msg.as<term::KeyMsg>();
  if (!key) return nullptr;
  if (help_.open()) {
    // An open help screen takes all keys, so nothing behind it moves.
    help_.Update(*key);
    return nullptr;
  }
  const DiffViewKeyMap& k = keys_;
  int height = viewportHeight();
  // Starts from the offset in sight. Were the stored one past the end after a resize, the first
  // presses upwards would seem to do nothing.
  yOffset_ = yOffset();
  if (k.Help.Matches(*key)) {
    help_.show();
  } else if (k.TreePanel.Matches(*key)) {
    focusedPanel_ = 0;
  } else if (k.DiffPanel.Matches(*key)) {
    focusedPanel_ = 1;
  } else if (k.Up.Matches(*key)) {
    if (focusedPanel_ == 0) {
      selectFile(selectedFileIdx_ - 1, false);
    } else {
      scrollTo(yOffset_ - 1);
    }
  } else if (k.Down.Matches(*key)) {
    if (focusedPanel_ == 0) {
      selectFile(selectedFileIdx_ + 1, false);
    } else {
      scrollTo(yOffset_ + 1);
    }
  } else if (k.NextFile.Matches(*key)) {
    selectFile(selectedFileIdx_ + 1, true);
  } else if (k.PrevFile.Matches(*key)) {
    selectFile(selectedFileIdx_ - 1, true);
  } else if (k.NextHunk.Matches(*key)) {
    // Strictly after the offset, while PrevHunk looks strictly before it. With headers at rows 2,
    // 20 and 45 and the offset at 20, next goes to 45 and previous to 2; from 25, previous goes to
    // 20.
    auto next = std::upper_bound(hunkRows_.begin(), hunkRows_.end(), yOffset_);
    if (next != hunkRows_.end()) scrollTo(*next);
  } else if (k.PrevHunk.Matches(*key)) {
    auto next = std::lower_bound(hunkRows_.begin(), hunkRows_.end(), yOffset_);
    if (next != hunkRows_.begin()) scrollTo(*std::prev(next));
  } else if (k.Words.Matches(*key)) {
    // Flipping the flag is enough: it is part of the look, so checkLook drops the drawn rows at
    // the next drawing. Align changes the rows themselves and has to rebuild them.
    options_.Words = !options_.Words;
  } else if (k.Align.Matches(*key)) {
    options_.Aligned = !options_.Aligned;
    if (selectedFile()) updateContentForSelectedFile();
  } else if (k.Syntax.Matches(*key)) {
    options_.Syntax = !options_.Syntax;
  } else if (k.ScrollLeft.Matches(*key)) {
    // Sideways only moves the diff: with the tree in focus these keys do nothing.
    if (focusedPanel_ == 1) horizontalScroll_ = std::max(0, horizontalScroll_ - 5);
  } else if (k.ScrollRight.Matches(*key)) {
    if (focusedPanel_ == 1) horizontalScroll_ += 5;
  } else if (k.PageUp.Matches(*key)) {
    scrollTo(yOffset_ - height);
  } else if (k.PageDown.Matches(*key)) {
    scrollTo(yOffset_ + height);
  } else if (k.HalfPageUp.Matches(*key)) {
    scrollTo(yOffset_ - height / 2);
  } else if (k.HalfPageDown.Matches(*key)) {
    scrollTo(yOffset_ + height / 2);
  } else if (k.Top.Matches(*key)) {
    scrollTo(0);
  } else if (k.Bottom.Matches(*key)) {
    // One past the last row on purpose; scrollTo brings it back to the last full page.
    scrollTo(totalLines());
  }
  return nullptr;
}

std::string sideBySideDiffView::View() const {
  if (!attr_) return "";
  std::string out = help_.open() ? headerView() + "\n" + help_.View("Keys of the diff viewer", keys_.FullHelp(), "", attr_->Theme,
                                                                    screen().width, screen().height - kHeaderLines)
                                 : fmt::format("{}\n{}\n{}\n{}", headerView(), panelsView(), footerView(), helpView());
  // On a window too short for even an empty panel, the help's last lines give way.
  int height = screen().height;
  size_t at = 0;
  for (int line = 0; height > 0 && at != std::string::npos; ++line) {
    at = out.find('\n', at);
    if (at == std::string::npos) break;
    // The line break that ends the last visible line is cut along with what follows, so a height
    // of 3 keeps three lines and no trailing break. A height of 0 or less cuts nothing.
    if (line + 1 == height) {
      out.resize(at);
      break;
    }
    ++at;
  }
  return out;
}

pagerView NewPagerView(std::string title, std::string_view text, const SharedAttr& attr) {
  return pagerView(std::move(title), text, attr);
}

// Colours the text once, line by line, for the width at hand now, and hands the result to a
// viewport that does the scrolling. Only the address of `attr` is kept, so it must outlive the
// pager.
pagerView::pagerView(std::string title_, std::string_view text, const SharedAttr& attr)
    : title(std::move(title_)), sharedAttr(&attr) {
  log::Debug("NewPagerView", "content", text);
  const theme::Theme& t = attr.Theme;
  std::string_view rest = text;
  for (bool first = true;; first = false) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // Text with Windows line ends would otherwise carry a carriage return into the styled line.
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string rendered;
    // Only the first character decides, so the "+++" and "---" lines naming a file are drawn as
    // added and deleted lines.
    if (line.starts_with("+")) {
      rendered = theme::RenderAddedLines(line, t, attr.Width);
    } else if (line.starts_with("-")) {
      rendered = theme::RenderDeletedLines(line, t, attr.Width);
    } else {
      rendered = theme::RenderOriginalLines(line, t, attr.Width);
    }
    content += (first ? "" : "\n") + rendered;
    // Tested after the line is drawn, so text without a final line break keeps its last line and
    // empty text still gives one.
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  viewport = widgets::Viewport(attr.Width, PartViewportHeight(attr.Height));
  viewport.SetContent(content);
}

// Takes the viewport's own width, so header and footer match the text between them.
std::string pagerView::headerView() const { return diffHeaderView(title, viewport.Width()); }
std::string pagerView::footerView() const { return diffFooterView(viewport.ScrollPercent(), viewport.Width()); }

std::string pagerView::View() const {
  if (!sharedAttr) return "";
  return fmt::format("{}\n{}\n{}\n{}", headerView(), viewport.View(), footerView(),
                     theme::RenderHelp("esc: go back", sharedAttr->Theme, sharedAttr->Width));
}

}  // namespace tolva::tui
