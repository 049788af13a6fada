#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "term/key.h"

namespace tolva::term {
namespace {

struct KeyCase {
  std::string bytes;
  const char* name;  // String() of the decoded key
};

TEST(KeyTest, BytesToNames) {
  const KeyCase cases[] = {
      {"a", "a"},
      {"Z", "Z"},
      {" ", " "},
      {"é", "é"},
      {"日", "日"},
      {"🦑", "🦑"},
      {"\r", "enter"},
      {"\t", "tab"},
      {"\x7f", "backspace"},
      {"\x08", "ctrl+h"},
      {"\x03", "ctrl+c"},
      {"\x04", "ctrl+d"},
      {"\x12", "ctrl+r"},
      {"\x0a", "ctrl+j"},
      {std::string(1, '\0'), "ctrl+@"},
      {"\x1c", "ctrl+\\"},
      {"\x1f", "ctrl+_"},
      {"\x1b[A", "up"},
      {"\x1b[B", "down"},
      {"\x1b[C", "right"},
      {"\x1b[D", "left"},
      {"\x1bOA", "up"},  // application cursor mode
      {"\x1bOD", "left"},
      {"\x1b[H", "home"},
      {"\x1b[F", "end"},
      {"\x1b[1~", "home"},
      {"\x1b[4~", "end"},
      {"\x1b[2~", "insert"},
      {"\x1b[3~", "delete"},
      {"\x1b[5~", "pgup"},
      {"\x1b[6~", "pgdown"},
      {"\x1b[Z", "shift+tab"},
      {"\x1b[1;2C", "shift+right"},
      {"\x1b[1;2D", "shift+left"},
      {"\x1b[1;5A", "ctrl+up"},
      {"\x1b[1;6B", "ctrl+shift+down"},
      {"\x1b[1;3D", "alt+left"},
      {"\x1b[5;5~", "ctrl+pgup"},
      {"\x1bOP", "f1"},
      {"\x1b[15~", "f5"},
      {"\x1b[24~", "f12"},
      {"\x1b\r", "alt+enter"},
      {"\x1b" "a", "alt+a"},
      {"\x1b\x7f", "alt+backspace"},
      {"\x1b\x03", "alt+ctrl+c"},
      {"\x1b\x1b[A", "alt+up"},
      {"\x1b" "é", "alt+é"},
  };
  for (const auto& c : cases) {
    DecodeResult r = DecodeKey(c.bytes, false);
    ASSERT_EQ(r.consumed, c.bytes.size()) << c.name;
    ASSERT_TRUE(r.key.has_value()) << c.name;
    EXPECT_EQ(r.key->String(), c.name);
  }
}

TEST(KeyTest, RunesAndNamedKeysAreTold) {
  KeyMsg a = *DecodeKey("a", false).key;
  EXPECT_EQ(a.Type, KeyType::Runes);
  EXPECT_EQ(a.Runes, "a");
  KeyMsg up = *DecodeKey("\x1b[A", false).key;
  EXPECT_EQ(up.Type, KeyType::Named);
  EXPECT_EQ(up.Runes, "");
  KeyMsg altEnter = *DecodeKey("\x1b\r", false).key;
  EXPECT_TRUE(altEnter.Is("alt+enter"));
  EXPECT_FALSE(altEnter.Is("enter"));
  KeyMsg paste = RuneKey("enter");
  paste.Paste = true;
  EXPECT_FALSE(paste.Is("enter"));
}

struct PartialCase {
  std::string bytes;
  size_t flushedConsumed;
  const char* flushedName;  // "" when the flushed bytes yield no key
};

// Bytes that may be the start of something longer: without flush the decoder waits; once the
// escape timeout passed (flush) it takes them for what they are.
TEST(KeyTest, UnfinishedInputWaitsThenIsTaken) {
  const PartialCase cases[] = {
      {"\x1b", 1, "esc"},
      {"\x1b[", 2, "alt+["},
      {"\x1bO", 2, "alt+O"},
      {"\x1b[1;", 2, "alt+["},
      {"\x1b\x1b", 2, "alt+esc"},
      {"\xe6\x97", 1, ""},  // the first two bytes of 日: dropped once it is clear no more come
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeKey(c.bytes, false).consumed, 0u) << c.flushedName;
    DecodeResult r = DecodeKey(c.bytes, true);
    EXPECT_EQ(r.consumed, c.flushedConsumed) << c.flushedName;
    EXPECT_EQ(r.key ? r.key->String() : "", c.flushedName);
  }
}

TEST(KeyTest, SequenceFollowedByMoreInput) {
  std::string in = "\x1b[Aab\x1b";
  DecodeResult first = DecodeKey(in, false);
  EXPECT_EQ(first.consumed, 3u);
  EXPECT_EQ(first.key->String(), "up");
  EXPECT_EQ(DecodeKey(in.substr(3), false).key->String(), "a");
  EXPECT_EQ(DecodeKey(in.substr(5), false).consumed, 0u);
}

TEST(KeyTest, ARunOfEscBytesIsARunOfKeys) {
  // Two at a time as alt+esc, whatever the run's length; a long run once overflowed the stack.
  std::string run(100001, '\x1b');
  std::vector<std::string> names;
  for (size_t at = 0; at < run.size();) {
    DecodeResult r = DecodeKey(std::string_view(run).substr(at), true);
    ASSERT_GT(r.consumed, 0u);
    ASSERT_LE(r.consumed, 2u);
    at += r.consumed;
    names.push_back(r.key ? r.key->String() : "");
  }
  EXPECT_EQ(names.size(), 50001u);
  EXPECT_EQ(names.front(), "alt+esc");
  EXPECT_EQ(names.back(), "esc");
  DecodeResult thenA = DecodeKey("\x1b\x1b" "a", false);
  EXPECT_EQ(thenA.consumed, 2u);
  EXPECT_EQ(thenA.key->String(), "alt+esc");
}

TEST(KeyTest, BracketedPaste) {
  std::string in = std::string(kPasteStart) + "line one\r\nline\rtwo \x1b[A" + std::string(kPasteEnd) + "x";
  DecodeResult r = DecodeKey(in, false);
  ASSERT_TRUE(r.key);
  EXPECT_EQ(r.consumed, in.size() - 1);
  EXPECT_TRUE(r.key->Paste);
  EXPECT_EQ(r.key->Runes, "line one\nline\ntwo \x1b[A");  // escapes inside a paste are text
  EXPECT_EQ(r.key->String(), "[line one\nline\ntwo \x1b[A]");
  // The end marker has not arrived yet: wait; if it never does, take what came.
  std::string partial = std::string(kPasteStart) + "abc";
  EXPECT_EQ(DecodeKey(partial, false).consumed, 0u);
  DecodeResult flushed = DecodeKey(partial, true);
  EXPECT_EQ(flushed.consumed, partial.size());
  EXPECT_EQ(flushed.key->Runes, "abc");
}

TEST(KeyTest, SequencesWithoutKeysAreSkipped) {
  for (std::string bytes : {"\x1b[I", "\x1b[O", "\x1b[99~", "\x1b[?1;2c"}) {
    DecodeResult r = DecodeKey(bytes, false);
    EXPECT_EQ(r.consumed, bytes.size());
    EXPECT_FALSE(r.key.has_value());
  }
}

}  // namespace
}  // namespace tolva::term
