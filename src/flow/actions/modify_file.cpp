#include "flow/actions/modify_file.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "base/log.h"
#include "flow/actions/file_status.h"
#include "flow/actions/file_write.h"
#include "flow/actions/write_target.h"
#include "fs/path.h"
#include "fs/quote.h"
#include "styling/ansi.h"
#include "theme/render.h"

namespace tolva::flow::actions {

namespace log = base::log;

namespace {

// The views point into `text`, which must outlive them. There is one more piece than there are
// line feeds: "a\n" gives "a" and an empty line, and empty text gives one empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back(text);
      return lines;
    }
    lines.push_back(text.substr(0, lf));
    text.remove_prefix(lf + 1);
  }
}

void LogBlock(std::string_view msg, size_t number, size_t count, const DiffBlock& block, const std::string& content) {
  if (!log::Enabled(log::Level::Debug)) return;
  log::Debug(msg, "block #", fmt::format("{}/{}", number, count), "old string", block.OldString, "new string",
             block.NewString, "file", content);
}

}  // namespace

// The search runs over the old text while the result grows in a separate string, so inserted text
// is not matched again: replacing "a" with "aa" in "aba" gives "aabaa" and returns 2.
size_t ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // An empty `from` would be found right at `start`, which would then never advance, and the loop
  // would not end.
  if (from.empty()) return 0;
  size_t pos = text.find(from);
  if (pos == std::string::npos) return 0;
  std::string out;
  out.reserve(text.size());
  size_t start = 0, count = 0;
  for (; pos != std::string::npos; pos = text.find(from, start)) {
    out.append(text, start, pos - start);
    out.append(to);
    start = pos + from.size();
    ++count;
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
  return count;
}

// Both indices move together, so an inserted line shifts everything after it: from "x\ny" to
// "n\nx\ny" the output is "- x", "+ n", "- y", "+ x", "+ y", with no line shown as equal.
std::string generateDiff(const theme::Theme& theme, std::string_view old_text, std::string_view new_text,
                         int width) {
  auto old_lines = SplitLines(old_text);
  auto new_lines = SplitLines(new_text);
  std::vector<std::string> out;
  size_t i = 0, j = 0;
  while (i < old_lines.size() || j < new_lines.size()) {
    // Both flags are taken before either index moves, and they guard the reads below once one side
    // has run out.
    bool has_old = i < old_lines.size(), has_new = j < new_lines.size();
    if (has_old && has_new && old_lines[i] == new_lines[j]) {
      out.push_back(theme::RenderOriginalLines(fmt::format("  {}", styling::Visible(old_lines[i])), theme, width));
      ++i, ++j;
      continue;
    }
    if (has_old) out.push_back(theme::RenderDeletedLines(fmt::format("- {}", styling::Visible(old_lines[i++])), theme, width));
    if (has_new) out.push_back(theme::RenderAddedLines(fmt::format("+ {}", styling::Visible(new_lines[j++])), theme, width));
  }
  return fmt::format("{}", fmt::join(out, "\n"));
}

std::shared_ptr<ActionExecutionWriter> ModifyFileAction::Execute(const base::Context&, std::chrono::milliseconds) {
  record_.Start();
  std::string result = apply();
  // The record takes its copy before the text is moved into the writer, so both hold the same
  // result.
  record_.SetResult(result);
  return ActionExecutionWriter::Finished(std::move(result));
}

std::string ModifyFileAction::apply() {
  if (auto why = shown_.changed(Path)) return *why;
  if (auto info = fs::Stat(Path); !info) {
    if (FileMissing(Path)) return fmt::format("File '{}' does not exist.", Path);
    return fmt::format("Error checking file '{}': {}", Path, info.error().message());
  }
  auto read = fs::ReadRegularFile(Path);
  if (!read) return fmt::format("Error reading file '{}': {}", Path, read.error().message());

  std::string content = std::move(*read);
  std::string result;
  size_t applied = 0, failed = 0;
  for (size_t n = 0; n < DiffBlocks.size(); ++n) {
    const DiffBlock& block = DiffBlocks[n];
    // An empty old text matches nowhere in particular; treating it as found would insert the
    // new text between every two characters.
    if (block.OldString.empty() || content.find(block.OldString) == std::string::npos) {
      result += fmt::format("Error: the following code block couldn't be found in {}\n{}\n", Path,
                            fs::QuoteGo(block.OldString));
      LogBlock("Failed to find the old string with the new string in file", n + 1, DiffBlocks.size(), block, content);
      ++failed;
      continue;
    }
    LogBlock("Found the old string with the new string in file", n + 1, DiffBlocks.size(), block, content);
    ReplaceAll(content, block.OldString, block.NewString);
    ++applied;
  }

  if (auto st = WriteWholeFile(Path, content); !st) {
    result += fmt::format("Error writing file '{}': {}", Path, st.error().message());
  } else if (failed == 0) {
    result += fmt::format("{} has been updated.", Path);
  } else if (applied == 0) {
    result += fmt::format("failed to update {}.", Path);
  } else {
    result += fmt::format("{} has been updated partially with a few errors.", Path);
  }
  return result;
}

std::string ModifyFileAction::RenderExecutePreview(const theme::Theme& theme, int width) const {
  // The blocks are tried on the file as it is now, so the preview can say how many places each
  // one changes (every occurrence is replaced) and which ones will not apply.
  WriteTarget target = InspectWriteTarget(Path);
  shown_.remember(target);
  std::optional<std::string> content;
  std::string where;
  if (!target.Resolved.empty() && !target.Exists) {
    where = target.LinkLines + fmt::format("{} does not exist: nothing will be changed.", target.Resolved);
  } else if (auto read = fs::ReadRegularFile(Path); !read) {
    where = target.LinkLines + fmt::format("{} cannot be read: {}.", Path, read.error().message());
  } else {
    content = std::move(*read);
  }
  std::vector<std::string> counts;
  for (size_t n = 0; content && n < DiffBlocks.size(); ++n) {
    size_t found = ReplaceAll(*content, DiffBlocks[n].OldString, DiffBlocks[n].NewString);
    std::string block = fmt::format("Block {} of {}", n + 1, DiffBlocks.size());
    counts.push_back(found == 0 ? block + " is not found in the file and will not be applied."
                                : fmt::format("{} replaces {} occurrence{}.", block, found, found == 1 ? "" : "s"));
  }
  if (content) where = DescribeWrite(target, content->size());
  // The heading's block is padded to the width: a line break of its own ends it, so what follows
  // starts at the left edge instead of after the padding of an empty last line.
  std::string out = theme::RenderActionOutput(styling::Visible(fmt::format("About to modify {}\n{}", Path, where)),
                                              theme, width) +
                    "\n";
  for (size_t n = 0; n < DiffBlocks.size(); ++n) {
    // Each block on lines of its own: run together, the last line of one would hide the first
    // of the next.
    if (n > 0) out += "\n";
    if (n < counts.size()) out += theme::RenderActionOutput(counts[n], theme, width) + "\n";
    out += generateDiff(theme, DiffBlocks[n].OldString, DiffBlocks[n].NewString, width);
  }
  return out;
}

std::string ModifyFileAction::String() const {
  std::string out = fmt::format("{}: {}\n", ActionType(), Path);
  for (const auto& block : DiffBlocks) {
    out += fmt::format("```old\n{}\n```\n\n```new\n{}\n```\n", block.OldString, block.NewString);
  }
  return out;
}

}  // namespace tolva::flow::actions
