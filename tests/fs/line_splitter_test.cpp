/*
 * Feeds chunks of text to the line splitter and compares the lines it emits, wherever the chunk
 * borders fall, and whether it reports a line that is too long.
 */
#include "fs/line_splitter.h"

#include <gtest/gtest.h>

#include <vector>

namespace fs = tolva::fs;

namespace {
struct Split {
  std::vector<std::string> lines;
  bool overflowed;
};

// Finish comes after the last chunk because it hands over a final line without a newline. The
// overflow flag is read after that, since such a line can also be too long.
Split SplitAll(const std::vector<std::string>& chunks) {
  fs::LineSplitter splitter;
  Split out;
  auto emit = [&](std::string line) { out.lines.push_back(std::move(line)); };
  for (const auto& c : chunks) splitter.Feed(c, emit);
  splitter.Finish(emit);
  out.overflowed = splitter.overflowed();
  return out;
}
}  // namespace

TEST(LineSplitter, Table) {
  const size_t max = fs::LineSplitter::kMaxLineBytes;
  // The limit is exclusive: max - 1 bytes pass and max bytes do not. In "too long across chunks",
  // fits plus "z" reaches max, so "later" is never emitted.
  const std::string fits(max - 1, 'x');
  const std::string too_long(max, 'y');
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> want;
    bool overflowed;
  } cases[] = {
      {"plain", {"a\nb\n"}, {"a", "b"}, false},
      {"final line without newline", {"a\nb"}, {"a", "b"}, false},
      {"crlf", {"a\r\nb\r\n"}, {"a", "b"}, false},
      {"cr only at the very end", {"a\r"}, {"a"}, false},
      {"inner cr kept", {"a\rb\n"}, {"a\rb"}, false},
      {"empty lines", {"\n\n"}, {"", ""}, false},
      {"nothing", {}, {}, false},
      {"split across chunks", {"he", "llo\r", "\nwor", "ld"}, {"hello", "world"}, false},
      {"longest line that fits", {fits + "\n", "next\n"}, {fits, "next"}, false},
      {"longest final line", {fits}, {fits}, false},
      {"too long ends the output", {"first\n", too_long + "\n", "after\n"}, {"first"}, true},
      {"too long without newline", {"first\n", too_long}, {"first"}, true},
      {"too long across chunks", {"a\n", fits, "z\nlater\n"}, {"a"}, true},
  };
  for (const auto& c : cases) {
    Split got = SplitAll(c.chunks);
    EXPECT_EQ(got.lines, c.want) << c.name;
    EXPECT_EQ(got.overflowed, c.overflowed) << c.name;
  }
}
