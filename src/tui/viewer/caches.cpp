#include "tui/viewer/caches.h"

#include <algorithm>

#include "styling/join.h"
#include "styling/width.h"
#include "tui/viewer/cells.h"
#include "tui/viewer/names.h"

namespace tolva::tui {

using styling::Style;

const std::optional<WordChanges>& WordChangesCache::get(const DiffFile& f, int hunk, int deleted, int added) {
  uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(hunk)) << 32) | static_cast<uint32_t>(deleted);
  auto it = words_.find(key);
  if (it != words_.end()) return it->second;
  // Only what is drawn is compared; a long session of scrolling must not keep every pair.
  if (words_.size() > 4096) words_.clear();
  const std::vector<DiffLine>& lines = f.Hunks[static_cast<size_t>(hunk)].Lines;
  std::string a = PlainText(lines[static_cast<size_t>(deleted)].Content);
  std::string b = PlainText(lines[static_cast<size_t>(added)].Content);
  return words_.emplace(key, DiffWords(a, b)).first->second;
}

// Highlighted in order from where the side's highlighter stands. Far jumps start afresh a
// little before the line rather than highlighting everything in between.
const std::vector<SyntaxSpan>* SyntaxSpansCache::spans(const DiffFile& f, int hunk, int index, bool left) {
  constexpr int kLeadIn = 100, kFarthestWalk = 1000;
  uint64_t key = static_cast<uint64_t>(hunk) * 2 + (left ? 0 : 1);
  Side& side = sides_[key];
  if (side.unknown) return nullptr;
  if (!side.highlighter) {
    std::string path = NewPath(f);
    side.highlighter = NewSyntaxHighlighter(path == "/dev/null" ? OldPath(f) : path);
    if (!side.highlighter) {
      side.unknown = true;
      return nullptr;
    }
  }
  if (auto it = side.lines.find(index); it != side.lines.end()) return &it->second;
  if (side.lines.size() > 8192) side.lines.clear();
  // Scrolling up past what was kept starts before the line as well.
  if (index < side.next || index - side.next > kFarthestWalk) {
    side.highlighter->Reset();
    side.next = std::max(0, index - kLeadIn);
  }
  const std::vector<DiffLine>& lines = f.Hunks[static_cast<size_t>(hunk)].Lines;
  DiffLineType own = left ? DiffLineDeleted : DiffLineAdded;
  for (; side.next <= index; ++side.next) {
    const DiffLine& l = lines[static_cast<size_t>(side.next)];
    if (l.Type != own && l.Type != DiffLineContext) continue;
    std::string text = PlainText(l.Content);
    if (WiderThanLineBound(text)) {
      // Colouring grows faster than the line: a long one (a minified file) stays plain, and
      // what it may have opened (a comment, a string) is forgotten with it.
      side.lines[side.next] = {};
      side.highlighter->Reset();
      continue;
    }
    side.lines[side.next] = side.highlighter->Line(text);
  }
  auto it = side.lines.find(index);
  return it == side.lines.end() ? nullptr : &it->second;
}

// Made once per theme, kind and cell style.
const Style& SyntaxSpansCache::style(SyntaxKind kind, const Style& base, int baseId, const theme::Theme& t) {
  auto n = static_cast<size_t>(SyntaxKind::Count);
  if (styles_.empty()) styles_.resize(n * 4);
  std::optional<Style>& slot = styles_[static_cast<size_t>(baseId) * n + static_cast<size_t>(kind)];
  if (!slot) {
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

void TreeLines::keep(int sel, int first, int h, std::string_view drawn) {
  selected = sel;
  top = first;
  height = h;
  lines.clear();
  width = 0;
  for (std::string_view line : styling::SplitLines(drawn)) lines.emplace_back(line);
  std::vector<int> widths;
  for (const std::string& line : lines) width = std::max(width, widths.emplace_back(styling::StringWidth(line)));
  for (size_t i = 0; i < lines.size(); ++i) lines[i].append(static_cast<size_t>(width - widths[i]), ' ');
}

bool ViewerCaches::checkLook(ViewerLook now) {
  if (now == look) return false;
  drawn.clear();
  help.reset();
  tree = {};
  if (now.theme != look.theme) syntax.dropStyles();
  look = std::move(now);
  return true;
}

}  // namespace tolva::tui
