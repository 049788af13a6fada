#include "tui/viewer/diff_parse.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace tolva::tui {
namespace {

// The blanks of a regular expression's \s: tab, newline, form feed, carriage return, space.
bool IsSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "^(---|\+\+\+)\s+(.+)": the name after the marker and its blanks, or nothing. When only
// blanks follow, the greedy blanks give their last one back to the name.
std::optional<std::string_view> FileHeaderName(std::string_view line) {
  size_t i = 3;
  size_t start = i;
  while (i < line.size() && IsSpace(line[i])) ++i;
  if (i == start) return std::nullopt;
  if (i < line.size()) return line.substr(i);
  if (i - start >= 2) return line.substr(i - 1);
  return std::nullopt;
}

bool Digits(std::string_view line, size_t& i, std::string_view* out) {
  size_t start = i;
  while (i < line.size() && IsDigit(line[i])) ++i;
  if (i == start) return false;
  if (out) *out = line.substr(start, i - start);
  return true;
}

bool Blanks(std::string_view line, size_t& i) {
  size_t start = i;
  while (i < line.size() && IsSpace(line[i])) ++i;
  return i > start;
}

int Number(std::string_view digits) {
  int v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return ec == std::errc() && p == digits.data() + digits.size() ? v : 0;
}

// "^@@\s+-(\d+)(?:,(\d+))?\s+\+(\d+)(?:,(\d+))?\s+@@": where each side starts and how many of
// its lines follow (1 when the count is left out).
struct HunkRange {
  int oldStart = 0, newStart = 0;
  int64_t oldCount = 1, newCount = 1;
};

std::optional<HunkRange> ReadHunkHeader(std::string_view line) {
  size_t i = 2;
  std::string_view oldStart, newStart, oldCount, newCount;
  auto side = [&](char marker, std::string_view& start, std::string_view& count) {
    if (!Blanks(line, i) || i >= line.size() || line[i++] != marker || !Digits(line, i, &start)) return false;
    if (i < line.size() && line[i] == ',') {
      ++i;
      if (!Digits(line, i, &count)) return false;
    }
    return true;
  };
  if (!side('-', oldStart, oldCount) || !side('+', newStart, newCount)) return std::nullopt;
  if (!Blanks(line, i) || line.substr(i, 2) != "@@") return std::nullopt;
  HunkRange r{Number(oldStart), Number(newStart)};
  if (!oldCount.empty()) r.oldCount = Number(oldCount);
  if (!newCount.empty()) r.newCount = Number(newCount);
  return r;
}

// git writes binary changes without "---" and "+++" lines: "Binary files A and B differ" names
// both sides; "GIT binary patch" follows a "diff --git a/A b/B" line.
std::optional<std::pair<std::string_view, std::string_view>> BinaryNames(std::string_view line) {
  constexpr std::string_view kStart = "Binary files ", kAnd = " and ", kEnd = " differ";
  if (!line.starts_with(kStart) || !line.ends_with(kEnd)) return std::nullopt;
  std::string_view names = line.substr(kStart.size(), line.size() - kStart.size() - kEnd.size());
  size_t mid = names.find(kAnd);
  if (mid == std::string_view::npos) return std::nullopt;
  return std::make_pair(names.substr(0, mid), names.substr(mid + kAnd.size()));
}

// The end of a quoted name that starts at `name[0]`: the index just past its closing quote, or
// npos when it has none.
size_t QuotedEnd(std::string_view name) {
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] == '\\') {
      ++i;
    } else if (name[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// "a/X b/Y" after "diff --git ", either name quoted when it holds special characters. Unquoted
// names are read only where they cannot be mistaken: the same path on both sides (a space in
// a name then splits nowhere else), or a single " b/" to split at. Otherwise (a rename whose
// names hold " b/" or spaces) git's other lines name the file: "rename from", "---", "+++".
std::optional<std::pair<std::string_view, std::string_view>> GitHeaderNames(std::string_view names) {
  size_t mid = std::string_view::npos;
  if (names.starts_with('"')) {
    mid = QuotedEnd(names);
    if (mid == std::string_view::npos || mid >= names.size() || names[mid] != ' ') return std::nullopt;
    return std::make_pair(names.substr(0, mid), names.substr(mid + 1));
  }
  if (size_t quoted = names.find(" \"b/"); quoted != std::string_view::npos) {
    return std::make_pair(names.substr(0, quoted), names.substr(quoted + 1));
  }
  // The same path twice: "a/" and "b/" (or no prefixes at all) before equal halves.
  if (names.size() % 2 == 1) {
    size_t half = names.size() / 2;
    std::string_view left = names.substr(0, half), right = names.substr(half + 1);
    auto path = [](std::string_view n) {
      size_t slash = n.find('/');
      return slash == std::string_view::npos ? n : n.substr(slash + 1);
    };
    if (names[half] == ' ' && (left == right || path(left) == path(right))) return std::make_pair(left, right);
  }
  mid = names.find(" b/");
  if (mid == std::string_view::npos || names.find(" b/", mid + 1) != std::string_view::npos) return std::nullopt;
  return std::make_pair(names.substr(0, mid), names.substr(mid + 1));
}

// What git says of one file between its "diff --git" line and its lines. A rename without
// edits, a mode change or an empty file has nothing else: no "---" line ever starts its file.
struct GitHeader {
  std::optional<std::pair<std::string_view, std::string_view>> names;
  std::string_view oldMode, newMode;
  bool renamed = false, copied = false, created = false, deleted = false, unprefixed = false;

  // Takes one extended header line; false when the line is none of those that stand for a change.
  bool Read(std::string_view line) {
    auto value = [&](std::string_view key, std::string_view& out) {
      if (!line.starts_with(key)) return false;
      out = line.substr(key.size());
      return true;
    };
    std::string_view from, to;
    if (value("rename from ", from) || value("copy from ", from)) {
      if (!names) {
        names = std::make_pair(from, std::string_view());
        unprefixed = true;
      }
      (line.starts_with("copy") ? copied : renamed) = true;
    } else if (value("rename to ", to) || value("copy to ", to)) {
      if (names && names->second.empty()) names->second = to;
      (line.starts_with("copy") ? copied : renamed) = true;
    } else if (value("old mode ", oldMode) || value("new mode ", newMode)) {
    } else if (value("new file mode ", newMode)) {
      created = true;
    } else if (value("deleted file mode ", oldMode)) {
      deleted = true;
    } else {
      return false;
    }
    return true;
  }
  bool Tells() const { return renamed || copied || created || deleted || !oldMode.empty() || !newMode.empty(); }
};

}  // namespace

std::string_view WrittenName(std::string_view name) {
  size_t end = name.starts_with('"') ? QuotedEnd(name) : std::string_view::npos;
  if (end == std::string_view::npos) end = name.find('\t');
  // A name that is nothing but a tab (a marker followed by blanks only) stays as it is.
  return end == 0 || end == std::string_view::npos ? name : name.substr(0, end);
}

ParsedDiff ParseUnifiedDiff(std::string_view text) {
  return ParseUnifiedDiff(std::make_shared<const std::string>(text));
}

ParsedDiff ParseUnifiedDiff(std::shared_ptr<const std::string> shared) {
  std::string_view text = shared ? std::string_view(*shared) : std::string_view();
  ParsedDiff out;
  std::optional<GitHeader> gitHeader;
  std::optional<DiffFile> file;
  std::optional<DiffHunk> hunk;
  // Counted wider than a line number, which a hunk starting near the largest int would overflow.
  int64_t oldLine = 0, newLine = 0;
  // What the open hunk's header says is still to come on each side, when it could be read.
  int64_t oldLeft = 0, newLeft = 0;
  bool counted = false;
  auto number = [](int64_t n) { return static_cast<int>(std::min<int64_t>(n, std::numeric_limits<int>::max())); };
  auto closeHunk = [&] {
    if (hunk && file) file->Hunks.push_back(std::move(*hunk));
    hunk.reset();
  };
  // A file git told of in its header alone is listed when its header ends.
  auto closeGitHeader = [&] {
    if (gitHeader && gitHeader->Tells() && gitHeader->names && !gitHeader->names->second.empty()) {
      closeHunk();
      if (file) out.Files.push_back(std::move(*file));
      file.reset();
      const GitHeader& g = *gitHeader;
      DiffFile f{g.created ? "/dev/null" : std::string(g.names->first),
                 g.deleted ? "/dev/null" : std::string(g.names->second), {}, false, shared};
      f.Renamed = g.renamed;
      f.Copied = g.copied;
      f.Unprefixed = g.unprefixed;
      f.OldMode = std::string(g.oldMode);
      f.NewMode = std::string(g.newMode);
      out.Files.push_back(std::move(f));
    }
    gitHeader.reset();
  };

  // The line that starts at `at`, and where the one after it starts.
  auto lineAt = [&](size_t at) -> std::pair<std::string_view, size_t> {
    if (at > text.size()) return {std::string_view(), at};
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) return {text.substr(at), text.size() + 1};
    return {text.substr(at, nl - at), nl + 1};
  };
  // "--- x" at `next`'s line before, then "+++ y" and a hunk header: the next file of a hunk
  // whose header promised more lines than it has. Counts that this pair of lines would use up
  // exactly are taken at their word.
  auto startsNextFile = [&](size_t next) {
    if (oldLeft == 1 && newLeft == 1) return false;
    auto [plus, after] = lineAt(next);
    if (plus.size() <= 2 || !plus.starts_with("+++") || !FileHeaderName(plus)) return false;
    return ReadHunkHeader(lineAt(after).first).has_value();
  };

  // The text's last line break ends its last line; nothing follows it.
  size_t pos = 0;
  while (pos < text.size()) {
    auto [line, next] = lineAt(pos);
    pos = next;

    if (hunk && counted && (oldLeft > 0 || newLeft > 0)) {
      char c = line.empty() ? '\0' : line[0];
      if (c == '\\') continue;  // "\ No newline at end of file"
      // An empty line is a context line whose blank was lost (as git reads it).
      if (c == ' ' || (line.empty() && oldLeft > 0 && newLeft > 0)) {
        hunk->Lines.push_back({DiffLineContext, line.substr(line.empty() ? 0 : 1), number(oldLine), number(newLine)});
        ++oldLine, ++newLine;
        oldLeft = std::max<int64_t>(0, oldLeft - 1);
        newLeft = std::max<int64_t>(0, newLeft - 1);
        continue;
      }
      if (c == '-' && oldLeft > 0 && !(line.starts_with("--- ") && startsNextFile(pos))) {
        hunk->Lines.push_back({DiffLineDeleted, line.substr(1), number(oldLine++), 0});
        --oldLeft;
        continue;
      }
      if (c == '+' && newLeft > 0) {
        hunk->Lines.push_back({DiffLineAdded, line.substr(1), number(newLine), number(newLine)});
        ++newLine;
        --newLeft;
        continue;
      }
      // Anything else ends the hunk, whatever its header promised.
      oldLeft = newLeft = 0;
    }
    // Below, a hunk takes lines only when its header could not be read: then by their marker.
    bool uncounted = hunk && !counted;

    std::optional<std::string_view> name;
    if (line.size() > 2 && line.starts_with("---") && (name = FileHeaderName(line))) {
      // Lines of the file git's header named; a header left over from another file (patches
      // put together by hand) is that file's whole change. Names git's header could not give
      // (or gave without prefixes) cannot be compared: the lines are its file's.
      bool sameFile = gitHeader && (!gitHeader->names || gitHeader->unprefixed ||
                                    WrittenName(*name) == gitHeader->names->first ||
                                    (gitHeader->created && *name == "/dev/null"));
      if (!sameFile) closeGitHeader();
      gitHeader.reset();
      closeHunk();
      if (file) out.Files.push_back(std::move(*file));
      file = DiffFile{std::string(*name), "", {}, false, shared};
    } else if (line.size() > 2 && line.starts_with("+++") && (name = FileHeaderName(line))) {
      if (file) file->NewName = std::string(*name);
    } else if (line.starts_with("@@")) {
      closeHunk();
      auto range = ReadHunkHeader(line);
      if (range) {
        oldLine = range->oldStart, newLine = range->newStart;
        oldLeft = range->oldCount, newLeft = range->newCount;
      }
      // Without a file the lines go nowhere: a "---" among them is the first file's header.
      counted = range.has_value() && file.has_value();
      hunk = DiffHunk{std::string(line), {}};
    } else if (uncounted && line.starts_with("-")) {
      hunk->Lines.push_back({DiffLineDeleted, line.substr(1), number(oldLine++), 0});
    } else if (uncounted && line.starts_with("+")) {
      hunk->Lines.push_back({DiffLineAdded, line.substr(1), number(newLine), number(newLine)});
      ++newLine;
    } else if (uncounted && line.starts_with(" ")) {
      hunk->Lines.push_back({DiffLineContext, line.substr(1), number(oldLine), number(newLine)});
      ++oldLine, ++newLine;
    } else if (line.starts_with("diff --git ")) {
      closeGitHeader();
      gitHeader = GitHeader{GitHeaderNames(line.substr(11))};
    } else if (gitHeader && gitHeader->Read(line)) {
    } else if (auto binary = BinaryNames(line);
               binary || (gitHeader && gitHeader->names && line == "GIT binary patch")) {
      auto [oldName, newName] = binary ? *binary : *gitHeader->names;
      closeHunk();
      if (file) out.Files.push_back(std::move(*file));
      out.Files.push_back(DiffFile{std::string(oldName), std::string(newName), {}, true, shared});
      file.reset();
      gitHeader.reset();
    }
  }
  closeGitHeader();
  closeHunk();
  if (file) out.Files.push_back(std::move(*file));
  return out;
}

}  // namespace tolva::tui
