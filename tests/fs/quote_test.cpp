#include "fs/quote.h"

#include <gtest/gtest.h>

TEST(QuoteGo, EscapesLikeGo) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"a\nb\tc\r\a\b\f\v", R"("a\nb\tc\r\a\b\f\v")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x1b[31m", R"("\x1b[31m")"},
      {"\x7f", R"("\x7f")"},
      {"héllo 世界 🙂", "\"héllo 世界 🙂\""},
      {"bad \xff byte", R"("bad \xff byte")"},
      {"\xc2\xa0", R"("\u00a0")"},          // no-break space is not printable for %q
      {"\xe2\x80\x8b", R"("\u200b")"},      // zero-width space
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // a format character outside the first plane
  };
  for (const auto& c : cases) EXPECT_EQ(tolva::fs::QuoteGo(c.in), c.want) << c.in;
}

TEST(ShellWord, PlainWordsStayAndTheRestIsSingleQuoted) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"8344290751660781991", "8344290751660781991"},
      {"a.b_c-d/e:f=g@h+i,j%k", "a.b_c-d/e:f=g@h+i,j%k"},
      {"", "''"},
      {"1; curl x|sh;", "'1; curl x|sh;'"},
      {"$(id)`id`", "'$(id)`id`'"},
      {"it's", "'it'\\''s'"},
      {"a\nb", "'a\nb'"},
      {"héllo", "'héllo'"},
  };
  for (const auto& c : cases) EXPECT_EQ(tolva::fs::ShellWord(c.in), c.want) << c.in;
}
