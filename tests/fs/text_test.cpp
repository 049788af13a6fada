#include "fs/text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = tolva::fs;

TEST(PadToCenter, Table) {
  struct Case {
    const char* text;
    int width;
    const char* want;
  } cases[] = {
      {"ID", 5, " ID  "},
      {"ID", 4, " ID "},
      {"ID", 2, "ID"},
      {"", 3, " " "  "},
      {"Status", 0, "   Status   "},
      {"hello world", 7, "  hello world  "},  // too long: |d/2| spaces each side
      {"abcd", 1, " abcd  "},                 // d = -3: left -1, right -2
      {"\xc3\xa9t\xc3\xa9", 7, " \xc3\xa9t\xc3\xa9 "},  // counted as 5 bytes, not 3 characters
  };
  for (const auto& c : cases) EXPECT_EQ(fs::PadToCenter(c.text, c.width), c.want) << c.text << " in " << c.width;
}

TEST(Capitalize, Table) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", ""},
      {"in progress", "In progress"},
      {"Done", "Done"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9"},  // été -> Été
      {"\xcf\x89mega", "\xce\xa9mega"},              // ω -> Ω
      {"1st", "1st"},
      {"\xff" "abc", "\xff" "abc"},                // invalid first byte: unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(fs::Capitalize(c.in), c.want) << c.in;
}

TEST(CutToBytes, NeverSplitsACharacter) {
  const std::string euro = "\xe2\x82\xac";  // 3 bytes
  const std::string smile = "\xf0\x9f\x98\x80";  // 4 bytes
  struct Case {
    std::string in;
    size_t max;
    std::string want;
  } cases[] = {
      {"hello", 10, "hello"},
      {"hello", 5, "hello"},
      {"hello", 3, "hel"},
      {"hello", 0, ""},
      {"a" + euro, 1, "a"},
      {"a" + euro, 2, "a"},
      {"a" + euro, 3, "a"},
      {"a" + euro, 4, "a" + euro},
      {smile + smile, 7, smile},
      {smile, 3, ""},
      {"ab\x80\x80\x80\x80\x80", 6, "ab\x80"},  // invalid input: at most three steps back
  };
  for (const auto& c : cases) EXPECT_EQ(fs::CutToBytes(c.in, c.max), c.want) << c.in << " / " << c.max;
}

TEST(ReadOneWord, OneWordOnOneLine) {
  struct Case {
    std::string input;
    std::string code;   // expected code, or
    std::string error;  // expected error
  };
  const Case cases[] = {
      {"4/0abc\n", "4/0abc", ""},
      {"  4/0abc \r\n", "4/0abc", ""},
      {"4/0abc", "4/0abc", ""},  // the last line need not end in a line break
      {"\n", "", "the line is empty"},
      {"   \t\n", "", "the line is empty"},
      {"", "", "end of input"},
      {"two words\n", "", "expected one word, got 2"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    auto got = tolva::fs::ReadOneWord(in);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.input << ": " << got.error().message();
      EXPECT_EQ(*got, c.code);
    } else {
      ASSERT_FALSE(got) << c.input;
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

// The dialogue with a browser that follows the URL straight to the receiver, as the identity
// provider's redirect would.