/*
 * Turns the names in a patch's headers into the text the viewer shows for each file. PathOf
 * extracts and decodes one name, and OldPath and NewPath apply it to the two sides. The title and
 * the tree then compare those paths with "/dev/null" to tell which side exists. Decoding can bring
 * control characters back into a path, so shown paths go through PlainText after the comparisons
 * are done.
 */
#include "tui/viewer/names.h"

#include <fmt/format.h>

#include <utility>

#include "styling/width.h"
#include "styling/wrap.h"
#include "tui/viewer/cells.h"

namespace tolva::tui {
namespace {

// Git writes this name for the side that does not exist: the old side of a new file, the new side
// of a deleted one.
constexpr std::string_view kNoFile = "/dev/null";

}  // namespace

std::string UnquoteGitName(std::string_view name) {
  // The size test comes first because a lone quote both starts and ends with one, and size() - 2
  // would then wrap around.
  if (name.size() < 2 || !name.starts_with('"') || !name.ends_with('"')) return std::string(name);
  std::string out;
  std::string_view body = name.substr(1, name.size() - 2);
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '"') return std::string(name);  // an unescaped quote: not git's quoting
    if (c != '\\') {
      out += c;
      continue;
    }
    // Decoding is all or nothing: a trailing backslash or an unknown escape returns the whole
    // name, quotes included, and drops what was decoded so far.
    if (++i >= body.size()) return std::string(name);
    char e = body[i];
    // Three octal digits make one byte; a first digit of at most 3 keeps the value within 255. For
    // \316 that is 3*64 + 1*8 + 6 = 206, the first byte of a UTF-8 "α".
    if (e >= '0' && e <= '3' && i + 2 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7' && body[i + 2] >= '0' &&
        body[i + 2] <= '7') {
      out += static_cast<char>((e - '0') * 64 + (body[i + 1] - '0') * 8 + (body[i + 2] - '0'));
      i += 2;
      continue;
    }
    switch (e) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      default: return std::string(name);
    }
  }
  return out;
}

std::string PathOf(std::string_view written, bool newSide, bool unprefixed) {
  std::string path = UnquoteGitName(WrittenName(written));
  if (path == kNoFile || unprefixed) return path;
  std::string_view prefix = newSide ? "b/" : "a/";
  // The size test keeps a bare "b/" from becoming an empty path.
  if (path.starts_with(prefix) && path.size() > prefix.size()) path.erase(0, prefix.size());
  return path;
}

std::string OldPath(const DiffFile& f) { return PathOf(f.OldName, false, f.Unprefixed); }
std::string NewPath(const DiffFile& f) { return PathOf(f.NewName, true, f.Unprefixed); }

LineCounts CountLines(const DiffFile& f) {
  LineCounts n;
  for (const DiffHunk& h : f.Hunks) {
    for (const DiffLine& l : h.Lines) {
      if (l.Type == DiffLineAdded) ++n.added;
      if (l.Type == DiffLineDeleted) ++n.deleted;
    }
  }
  return n;
}

std::string FileTitle(const DiffFile& f) {
  std::string oldPath = OldPath(f), newPath = NewPath(f);
  std::string name;
  // A new or deleted file has only one real path, so the arrow is left for two real paths that
  // differ.
  if (oldPath == kNoFile || newPath == kNoFile || oldPath == newPath) {
    name = newPath == kNoFile ? oldPath : newPath;
  } else {
    name = fmt::format("{} → {}", oldPath, newPath);
  }
  return fmt::format("📄 {}", PlainText(name));
}

namespace {

// The path the tree names a file by, and what happened to the file: " (new)" and the like.
std::pair<std::string, std::string_view> TreeNameParts(const DiffFile& f) {
  std::string oldPath = OldPath(f), newPath = NewPath(f);
  // The order of these tests decides the label: a new binary file is " (binary)", not " (new)".
  if (f.Binary) return {PlainText(newPath == kNoFile ? oldPath : newPath), " (binary)"};
  if (newPath == kNoFile) return {PlainText(oldPath), " (deleted)"};
  if (oldPath == kNoFile) return {PlainText(newPath), " (new)"};
  if (f.Renamed) return {PlainText(newPath), " (renamed)"};
  if (f.Copied) return {PlainText(newPath), " (copied)"};
  return {PlainText(newPath), ""};
}

}  // namespace

std::string TreeName(const DiffFile& f) {
  auto [path, what] = TreeNameParts(f);
  return path + std::string(what);
}

// Fits the name into the room the counts leave, then pads it so that the counts end two cells from
// the edge. With width 30 and "+3 -1", room is 30 - 2 - 6 = 22; the name is padded to 23 cells,
// the counts take 5 and the last 2 stay blank.
std::string TreeLine(const DiffFile& f, int width, bool keepEnd) {
  auto [path, what] = TreeNameParts(f);
  std::string name = path + std::string(what);
  LineCounts n = CountLines(f);
  std::string counts;
  if (n.added) counts = fmt::format("+{}", n.added);
  if (n.deleted) counts += fmt::format("{}-{}", counts.empty() ? "" : " ", n.deleted);
  // The name's room: the line but two cells, less the counts and a space before them.
  int room = width - 2 - (counts.empty() ? 0 : static_cast<int>(counts.size()) + 1);
  if (int cells = styling::StringWidth(name); cells > room && keepEnd) {
    // The path's end, then what happened to the file while that leaves the path a few cells;
    // otherwise the path alone.
    constexpr int kFewestPathCells = 6;
    // With room 12, " (new)" takes 6 cells and leaves the path 6, so both are shown; with room 11
    // the path would get 5, so the label is dropped and the path gets all 11.
    int pathCells = styling::StringWidth(path), pathRoom = room - styling::StringWidth(what);
    auto end = [](const std::string& text, int textCells, int cellsLeft) {
      if (textCells <= cellsLeft) return text;
      // One cell goes to "…": a 9-cell path with 6 cells left loses its first 4 and keeps 5.
      return cellsLeft > 0 ? "…" + styling::Cut(text, textCells - (cellsLeft - 1)) : std::string();
    };
    name = pathRoom >= kFewestPathCells ? end(path, pathCells, pathRoom) + std::string(what) : end(path, pathCells, room);
  } else if (cells > room) {
    // Below three cells of room nothing of the name is kept, and the final FitCells brings the
    // line to its width.
    name = styling::Truncate(name, std::max(0, room - 3)) + "...";
  }
  if (counts.empty()) return FitCells(name, width);
  return FitCells(FitCells(name, width - 2 - static_cast<int>(counts.size())) + counts, width);
}

std::vector<std::string> FileNotes(const DiffFile& f) {
  std::vector<std::string> notes;
  if (f.Binary) notes.emplace_back("Binary file changed");
  if (f.Renamed) notes.emplace_back("Renamed, content unchanged");
  if (f.Copied) notes.emplace_back("Copied, content unchanged");
  if (!f.OldMode.empty() && !f.NewMode.empty() && f.OldName != kNoFile && f.NewName != kNoFile) {
    notes.push_back(PlainText(fmt::format("Mode changed from {} to {}", f.OldMode, f.NewMode)));
  }
  // A created or deleted file without hunks counts as empty only if the patch gives a mode for it.
  if (!f.Binary && f.Hunks.empty() && (f.OldName == kNoFile || f.NewName == kNoFile) &&
      !(f.OldMode.empty() && f.NewMode.empty())) {
    notes.emplace_back(f.OldName == kNoFile ? "New empty file" : "Deleted empty file");
  }
  return notes;
}

}  // namespace tolva::tui
