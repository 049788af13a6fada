#include <gtest/gtest.h>

#include "styling/wrap.h"

namespace tolva::styling {
namespace {

struct WrapCase {
  const char* text;
  int width;
  const char* want;
};

TEST(WrapTest, WordWrap) {
  const WrapCase cases[] = {
      {"hello world", 20, "hello world"},
      {"hello world", 5, "hello\nworld"},
      {"hello world", 8, "hello\nworld"},
      {"a b c d e", 3, "a b\nc d\ne"},
      {"abcdefghij", 4, "abcd\nefgh\nij"},               // a long word is broken
      {"hi abcdefghij", 4, "hi\nabcd\nefgh\nij"},         // moved to its own line first
      {"one\ntwo three", 5, "one\ntwo\nthree"},           // existing breaks stay
      {"日本語テキスト", 5, "日本\n語テ\nキス\nト"},      // wide characters never split
      {"hi  ", 3, "hi "},                                 // trailing spaces kept as far as they fit
      {"      word", 6, "  word"},                        // indentation kept as far as it fits
      {"    abcdef", 6, "abcdef"},                      // no room left for any
      {"        longword", 4, "long\nword"},
      {"  ab", 6, "  ab"},
      {"anything", 0, "anything"},
      {"\x1b[31mred words\x1b[0m", 4,
       "\x1b[31mred\x1b[0m\n\x1b[31mword\x1b[0m\n\x1b[31ms\x1b[0m"},  // colours carried across breaks
  };
  for (const auto& c : cases) EXPECT_EQ(WordWrap(c.text, c.width), c.want) << c.text << " @" << c.width;
}

struct TruncateCase {
  const char* text;
  int width;
  const char* tail;
  const char* want;
};

TEST(WrapTest, Truncate) {
  const TruncateCase cases[] = {
      {"hello", 5, "…", "hello"},
      {"hello world", 8, "…", "hello w…"},
      {"hello world", 8, "...", "hello..."},
      {"hello", 3, "", "hel"},
      {"日本語", 5, "…", "日本…"},
      {"日本語", 4, "", "日本"},
      {"\x1b[1mbold text\x1b[0m", 4, "…", "\x1b[1mbol…\x1b[0m"},
  };
  for (const auto& c : cases) EXPECT_EQ(Truncate(c.text, c.width, c.tail), c.want) << c.text;
}

struct CutCase {
  const char* text;
  int from;
  int to;
  const char* want;
};

TEST(WrapTest, CutAtColumnKeepsColours) {
  const CutCase cases[] = {
      {"abcdef", 2, -1, "cdef"},
      {"abcdef", 1, 3, "bc"},
      {"abc", 3, -1, ""},  // not wider than the offset: empty
      {"abc", 5, -1, ""},
      {"\x1b[31mred\x1b[0m plain", 1, -1, "\x1b[31med\x1b[0m plain"},
      {"\x1b[31mred\x1b[0m plain", 4, -1, "plain"},
      {"\x1b[1m\x1b[32mgreen", 2, -1, "\x1b[1m\x1b[32meen\x1b[0m"},
      {"日本語", 1, -1, " 本語"},  // half of a wide character becomes a blank
      {"日本語", 0, 3, "日 "},
  };
  for (const auto& c : cases) EXPECT_EQ(Cut(c.text, c.from, c.to), c.want) << c.text << " [" << c.from << "," << c.to << ")";
}

}  // namespace
}  // namespace tolva::styling
