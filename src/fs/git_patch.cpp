#include "fs/git_patch.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <set>

#include "fs/git_util.h"

namespace tolva::fs {

namespace {

std::string TrimEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  return std::string(s);
}

// The views point into `text`, which must outlive them. A NUL ends a record rather than separating
// two: "a\0b\0" gives "a" and "b" and no empty third. An empty record in the middle is kept.
std::vector<std::string_view> SplitZ(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\0', i);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

// Reads the leading number and ignores what follows it; text that starts with no number, or with
// one too large for an int, leaves the 0 in place.
int ToInt(std::string_view s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

RunOptions In(const std::string& dir, std::optional<std::string> input = std::nullopt) {
  return RunOptions{.dir = dir, .stdinData = std::move(input), .ownProcessGroup = false};
}


// A query that changes nothing, with the same safeguards as GitUtil's queries.
CommandOutput Query(ProcessRunner& run, const base::Context& ctx, const std::string& top,
                    std::initializer_list<const char*> args) {
  std::vector<std::string> argv{"git", "--no-optional-locks"};
  // The -c settings belong to git itself and must stand before the subcommand that `args` begins
  // with.
  for (const char* option : ReadOnlyGitOptions()) argv.emplace_back(option);
  argv.insert(argv.end(), args.begin(), args.end());
  return run.Run(ctx, argv, In(top));
}

std::set<std::string> Unmerged(ProcessRunner& run, const base::Context& ctx, const std::string& top) {
  std::set<std::string> out;
  // Records are "mode object stage<TAB>path", one per stage of each unmerged path.
  CommandOutput listed = Query(run, ctx, top, {"ls-files", "--unmerged", "-z"});
  for (auto record : SplitZ(listed.Stdout)) {
    // Only the first tab separates; with -z git does not quote names, so a later tab is part of
    // the path. The set folds the stages of one path into a single entry.
    size_t tab = record.find('\t');
    if (tab != std::string_view::npos) out.emplace(record.substr(tab + 1));
  }
  return out;
}

std::set<std::string> Staged(ProcessRunner& run, const base::Context& ctx, const std::string& top) {
  std::set<std::string> out;
  // With --no-renames a staged rename is listed under both names, as a deletion and an addition,
  // instead of the new name only.
  auto names = Query(run, ctx, top, {"diff", "--cached", "--no-ext-diff", "--no-renames", "--name-only", "-z"});
  for (auto name : SplitZ(names.Stdout)) out.emplace(name);
  return out;
}

}  // namespace

std::string PatchRejection::describe() const {
  std::string where = path;
  if (line > 0) where += path.empty() ? fmt::format("hunk at line {}", line) : fmt::format(" (hunk at line {})", line);
  return where.empty() ? reason : where + ": " + reason;
}

int PatchCheck::added() const {
  int n = 0;
  for (const auto& f : files) n += f.added;
  return n;
}

int PatchCheck::deleted() const {
  int n = 0;
  for (const auto& f : files) n += f.deleted;
  return n;
}

std::vector<std::string> PatchCheck::paths() const {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.path);
  return out;
}

// "3\t1\ta.c" has its tabs at 1 and 3, giving added 3, deleted 1 and path "a.c". A record with
// fewer than two tabs is skipped.
std::vector<PatchFileCount> ParseNumstat(std::string_view numstat_z) {
  std::vector<PatchFileCount> out;
  auto fields = SplitZ(numstat_z);
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string_view rec = fields[i];
    size_t t1 = rec.find('\t');
    size_t t2 = t1 == std::string_view::npos ? t1 : rec.find('\t', t1 + 1);
    if (t2 == std::string_view::npos) continue;
    PatchFileCount f;
    std::string_view a = rec.substr(0, t1), d = rec.substr(t1 + 1, t2 - t1 - 1);
    f.binary = a == "-" && d == "-";
    f.added = f.binary ? 0 : ToInt(a);
    f.deleted = f.binary ? 0 : ToInt(d);
    f.path = std::string(rec.substr(t2 + 1));
    // A rename may come as an empty name followed by the old and the new name.
    if (f.path.empty() && i + 2 < fields.size()) {
      f.path = std::string(fields[i + 2]);
      // Steps over both names, so the loop's own increment lands on the next count record.
      i += 2;
    }
    out.push_back(std::move(f));
  }
  return out;
}

namespace {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    if (nl == std::string_view::npos) nl = text.size();
    out.push_back(TrimEnd(text.substr(i, nl - i)));
    i = nl + 1;
  }
  return out;
}

// "<stdin>:12: trailing whitespace." names a line of the patch; git prints that line next.
bool WhitespaceWarning(std::string_view line) {
  constexpr std::string_view kInput = "<stdin>:";
  if (!line.starts_with(kInput)) return false;
  std::string_view rest = line.substr(kInput.size());
  size_t digits = rest.find_first_not_of("0123456789");
  return digits > 0 && digits != std::string_view::npos && rest.substr(digits).starts_with(": ");
}

// What git says about its progress while it applies; it names no reason.
bool Progress(std::string_view line) {
  for (std::string_view p : {"Checking patch", "Falling back to", "Applied patch", "Performing three-way merge",
                             "Failed to perform three-way merge"}) {
    if (line.starts_with(p)) return true;
  }
  return false;
}

// The number in "warning: squelched 3 whitespace errors" or "warning: 8 lines add whitespace errors.".
int WarningCount(std::string_view line, std::string_view before, std::string_view after) {
  if (!line.starts_with(before)) return -1;
  std::string_view rest = line.substr(before.size());
  size_t digits = rest.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos || !rest.substr(digits).starts_with(after)) return -1;
  return ToInt(rest.substr(0, digits));
}

}  // namespace

ApplyMessages ParseApplyMessages(std::string_view text) {
  ApplyMessages out;
  std::vector<std::string> lines = SplitLines(text);
  int listed = 0, squelched = 0, summed = 0;
  // git names the failing hunk on one line ("patch failed: PATH:LINE") and the reason on the next.
  std::string pending_path;
  int pending_line = 0;
  std::set<std::string> named;
  auto next_said = [&](size_t i) {
    while (++i < lines.size() && lines[i].empty()) {
    }
    return i < lines.size() ? std::string_view(lines[i]) : std::string_view();
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (WhitespaceWarning(line)) {
      ++listed;
      ++i;  // the patch's line, as it is
      continue;
    }
    if (int n = WarningCount(line, "warning: squelched ", " whitespace error"); n >= 0) squelched = n;
    if (int n = WarningCount(line, "warning: ", " line"); n >= 0 && line.find("whitespace error") != std::string::npos) {
      summed = n;
    }
    if (line.empty() || line.starts_with("warning: ") || Progress(line)) continue;
    constexpr std::string_view kError = "error: ";
    constexpr std::string_view kFailed = "patch failed: ";
    if (!line.starts_with(kError)) {
      out.rejections.push_back({"", 0, line});
      continue;
    }
    std::string_view rest = std::string_view(line).substr(kError.size());
    if (rest.starts_with(kFailed)) {
      std::string_view where = rest.substr(kFailed.size());
      size_t colon = where.rfind(':');
      pending_path = std::string(where.substr(0, colon));
      pending_line = colon == std::string_view::npos ? 0 : ToInt(where.substr(colon + 1));
      continue;
    }
    // Why a three-way merge could not be tried for a file; git then applies it directly, and
    // says why when that fails too.
    if (rest.starts_with("repository lacks the necessary blob") &&
        next_said(i).starts_with("Falling back to direct application")) {
      continue;
    }
    PatchRejection r;
    size_t sep = rest.find(": ");
    if (!pending_path.empty() && rest.starts_with(pending_path + ": ")) sep = pending_path.size();
    if (sep == std::string_view::npos || rest.starts_with("cannot ") || rest.starts_with("repository lacks")) {
      r.reason = std::string(rest);
    } else {
      r.path = std::string(rest.substr(0, sep));
      r.reason = std::string(rest.substr(sep + 2));
      if (r.path == pending_path) r.line = pending_line;
    }
    pending_path.clear();
    pending_line = 0;
    // One reason per file: the first git gave.
    if (!r.path.empty() && !named.insert(r.path).second) continue;
    out.rejections.push_back(std::move(r));
  }
  out.whitespaceWarnings = std::max(listed + squelched, summed);
  return out;
}

std::vector<PatchRejection> ParsePatchRejections(std::string_view text) { return ParseApplyMessages(text).rejections; }

PatchCheck CheckPatchAtTopLevel(const base::Context& ctx, std::string_view dir, std::string_view patch,
                                PatchDirection direction, ProcessRunner* runner) {
  ProcessRunner& run = runner ? *runner : RealRunner();
  PatchCheck check;
  std::string stderr_text;
  auto top = TopLevel(run, ctx, dir, &stderr_text);
  if (!top) {
    check.Err = top.error();
    return check;
  }
  check.topLevel = *top;
  std::vector<std::string> count{"git", "--no-optional-locks", "apply", "--numstat", "-z"};
  std::vector<std::string> dry{"git", "--no-optional-locks", "apply", "--check"};
  if (direction == PatchDirection::Reverse) {
    count.push_back("-R");
    dry.push_back("-R");
  }
  CommandOutput counted = run.Run(ctx, count, In(check.topLevel, std::string(patch)));
  if (counted.ok()) check.files = ParseNumstat(counted.Stdout);
  CommandOutput checked = counted.ok() ? run.Run(ctx, dry, In(check.topLevel, std::string(patch))) : counted;
  if (!checked.ok()) {
    ApplyMessages said = ParseApplyMessages(checked.Stderr);
    check.rejections = std::move(said.rejections);
    check.whitespaceWarnings = said.whitespaceWarnings;
    if (check.rejections.empty()) check.rejections.push_back({"", 0, checked.Err->message()});
    check.Err = base::Error::Wrap("git apply --check", *checked.Err);
  }
  return check;
}

CommandOutput ReversePatchAtTopLevel(const base::Context& ctx, std::string_view dir, std::string_view patch,
                                     ProcessRunner* runner) {
  ProcessRunner& run = runner ? *runner : RealRunner();
  CommandOutput out;
  // Git's own message lands in out.Stderr, so it is kept although no apply runs.
  auto top = TopLevel(run, ctx, dir, &out.Stderr);
  if (!top) {
    out.Err = top.error();
    return out;
  }
  return run.Run(ctx, {"git", "--no-optional-locks", "apply", "-R"}, In(*top, std::string(patch)));
}

ThreeWayOutcome ApplyPatchThreeWay(const base::Context& ctx, const PatchCheck& check, std::string_view patch,
                                   ProcessRunner* runner) {
  ProcessRunner& run = runner ? *runner : RealRunner();
  const std::string& top = check.topLevel;
  ThreeWayOutcome outcome;
  // Only what this merge adds counts: the user may have had staged or unmerged files before.
  std::set<std::string> unmerged_before = Unmerged(run, ctx, top);
  std::set<std::string> staged_before = Staged(run, ctx, top);
  outcome.output = run.Run(ctx, {"git", "--no-optional-locks", "apply", "--3way"}, In(top, std::string(patch)));
  std::set<std::string> conflicted;
  for (const auto& path : Unmerged(run, ctx, top)) {
    if (!unmerged_before.contains(path)) conflicted.insert(path);
  }
  if (!outcome.output.ok() && conflicted.empty()) {
    ApplyMessages said = ParseApplyMessages(outcome.output.Stderr);
    outcome.rejections = std::move(said.rejections);
    outcome.whitespaceWarnings = said.whitespaceWarnings;
    if (outcome.rejections.empty()) outcome.rejections.push_back({"", 0, outcome.output.Err->message()});
    return outcome;
  }
  std::vector<std::string> touched = check.paths();
  for (const auto& path : touched) {
    if (!conflicted.contains(path)) outcome.merged.push_back(path);
  }
  outcome.conflicted.assign(conflicted.begin(), conflicted.end());
  for (const auto& path : Staged(run, ctx, top)) {
    bool from_patch = !staged_before.contains(path) || std::find(touched.begin(), touched.end(), path) != touched.end();
    if (from_patch && !conflicted.contains(path)) outcome.staged.push_back(path);
  }
  return outcome;
}

std::vector<std::string> RefusalLines(const std::vector<PatchRejection>& rejections, int whitespace_warnings) {
  std::vector<std::string> lines;
  for (const auto& r : rejections) lines.push_back(r.describe());
  if (whitespace_warnings > 0) {
    lines.push_back(fmt::format("and {} whitespace warning{}", whitespace_warnings, whitespace_warnings == 1 ? "" : "s"));
  }
  return lines;
}

}  // namespace tolva::fs
