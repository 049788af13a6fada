/*
 * Renders Markdown and compares the terminal text that comes out: the layout at fixed widths, the
 * colours of the two styles, and what is left of escape sequences hidden in the input. The Render
 * helper makes a new renderer for each call and uses no colour unless asked, so the expected texts
 * in the tables hold layout alone. Colour output is tied to them by stripping its escapes and
 * comparing it with the plain rendering. Tests that need other options build the renderer
 * themselves.
 */
#include "markdown/renderer.h"

#include <gtest/gtest.h>

#include "styling/ansi.h"

namespace tolva::markdown {
namespace {

// These lines have brackets but no list marker, so they are paragraph text and stay as written.
// Only real task items, such as "- [x] done" in kLists, have their mark redrawn as "[✓]".
constexpr const char* kPlan = "## Next steps:\n[x] one\n[/] two\n[ ] three\n";
constexpr const char* kProse =
    "# Title\n\nSome *emphasis* and **strong** text with `code` and a [link](https://example.com).\n"
    "Second line kept.\n\n> quoted text that is long enough to wrap somewhere\n\n---\n";
constexpr const char* kLists = "- apple\n- banana\n  - nested\n\n1. first\n2. second\n\n- [x] done\n- [ ] todo\n";
constexpr const char* kCode = "```go\nfunc main() {\n\tfmt.Println(\"hi\")\n}\n```\n";
// The colons set the alignment: the first column to the left, the second to the right.
constexpr const char* kTable = "| Name | Count |\n|:-----|------:|\n| apples | 3 |\n| bananas and more | 12 |\n";

std::string Render(const char* doc, int width, StyleChoice style = StyleChoice::Dark,
                   styling::Profile profile = styling::Profile::Ascii) {
  auto r = Renderer::New({.Style = style, .WordWrap = width, .Profile = profile});
  EXPECT_TRUE(r.has_value());
  auto out = r->Render(doc);
  EXPECT_TRUE(out.has_value());
  // A failed rendering has already been recorded by the check above; the empty text merely lets
  // the caller go on to its own comparison.
  return out.value_or("");
}

struct DocCase {
  const char* name;
  const char* doc;
  int width;
  const char* want;
};

// Widths are counted in columns, with markers included. At 12, the bullet and its space leave 10:
// "three four" fills them exactly, while "one two three" would need 13. At 20, "[|]  Write the
// tests" just fits, and "for it" continues at the margin because a plan line is no list item.
TEST(MarkdownTest, DocumentsAtTwoWidths) {
  // In the table cases the separator " │ " takes 3 columns and Count takes 5. At 40 the widest
  // name, 16 columns, fits as it is. At 20 only 12 are left for the first column, so "bananas and
  // more" becomes "bananas and…". The wanted texts have no line break at the end.
  const DocCase cases[] = {
      {"plan keeps its lines", kPlan, 40, "## Next steps:\n\n[x] one\n[/] two\n[ ] three"},
      {"plan, narrow", kPlan, 20, "## Next steps:\n\n[x] one\n[/] two\n[ ] three"},
      {"plan steps as the plan widget writes them", "## Next steps:\n[x]  Read the code\n[|]  Write the tests for it\n[ ]  Run them\n",
       20, "## Next steps:\n\n[x]  Read the code\n[|]  Write the tests\nfor it\n[ ]  Run them"},
      {"prose", kProse, 40,
       " Title \n\n"
       "Some emphasis and strong text with code\n"
       "and a link https://example.com.\n"
       "Second line kept.\n\n"
       "│ quoted text that is long enough to\n"
       "│ wrap somewhere\n\n"
       "────────────────────────────────────────"},
      {"prose, narrow", kProse, 20,
       " Title \n\n"
       "Some emphasis and\n"
       "strong text with\n"
       "code and a link\n"
       "https://example.com.\n"
       "Second line kept.\n\n"
       "│ quoted text that\n"
       "│ is long enough to\n"
       "│ wrap somewhere\n\n"
       "────────────────────"},
      {"lists", kLists, 40, "• apple\n• banana\n  ◦ nested\n\n1. first\n2. second\n\n[✓] done\n[ ] todo"},
      {"code keeps its indentation", kCode, 40, "  func main() {\n      fmt.Println(\"hi\")\n  }"},
      {"table", kTable, 40,
       "Name             │ Count\n"
       "─────────────────┼──────\n"
       "apples           │     3\n"
       "bananas and more │    12"},
      {"table, narrow: cells cut", kTable, 20,
       "Name         │ Count\n"
       "─────────────┼──────\n"
       "apples       │     3\n"
       "bananas and… │    12"},
      {"wrapped list item lines up under its text", "- one two three four five six\n", 12,
       "• one two\n  three four\n  five six"},
      {"ordered list numbers line up", "9. nine\n10. ten\n", 20, " 9. nine\n10. ten"},
      {"strikethrough and autolink", "~~old~~ see https://x.org\n", 40, "old see https://x.org"},
      {"image", "![a cat](cat.png)\n", 40, "Image: a cat cat.png"},
      {"list from 3 with parentheses", "3) three\n4) four\n", 40, "3) three\n4) four"},
      {"loose list items are apart", "- one\n\n- two\n", 40, "• one\n\n• two"},
      {"quote in a quote", "> outer\n>\n> > inner\n", 40, "│ outer\n│ \n│ │ inner"},
      {"task in an ordered list", "1. [x] done\n2. [ ] open\n", 40, "1. [✓] done\n2. [ ] open"},
  };
  for (const auto& c : cases) EXPECT_EQ(Render(c.doc, c.width), c.want) << c.name;
}

TEST(MarkdownTest, DarkAndLightDifferOnlyInColour) {
  for (const char* doc : {kPlan, kProse, kLists, kCode, kTable}) {
    for (int width : {40, 20}) {
      // Colour must not shift the layout: if escape bytes were counted as columns, lines would
      // wrap earlier than in the plain rendering and the stripped texts would differ.
      std::string dark = Render(doc, width, StyleChoice::Dark, styling::Profile::ANSI256);
      std::string light = Render(doc, width, StyleChoice::Light, styling::Profile::ANSI256);
      std::string plain = Render(doc, width);
      EXPECT_NE(dark, light) << doc;
      EXPECT_EQ(styling::Strip(dark), plain) << doc;
      EXPECT_EQ(styling::Strip(light), plain) << doc;
    }
  }
  // The heading colour of each style.
  EXPECT_NE(Render(kPlan, 40, StyleChoice::Dark, styling::Profile::ANSI256).find("1;38;5;39mNext steps:"), std::string::npos);
  // "1" is bold and "38;5;n" picks colour n of the 256-colour palette: 39 in the dark style, 27 in
  // the light one. The text must follow the "m" directly, so the "## " in front cannot be part of
  // the same styled run.
  EXPECT_NE(Render(kPlan, 40, StyleChoice::Light, styling::Profile::ANSI256).find("1;38;5;27mNext steps:"), std::string::npos);
}

TEST(MarkdownTest, InlineStylesNest) {
  // A reset ends all attributes at once, so each run has to state its full style again: the inner
  // one carries bold (1) as well as italic (3). The space before "both" belongs to the outer run.
  std::string out = Render("**bold *both***", 0, StyleChoice::Dark, styling::Profile::ANSI256);
  EXPECT_NE(out.find("\x1b[1;38;5;252mbold \x1b[0m"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[1;3;38;5;252mboth\x1b[0m"), std::string::npos) << out;
}

TEST(MarkdownTest, EscapesFromTheTextNeverReachTheTerminal) {
  // The literal is split after "\x9b" because a hex escape takes in all the hex digits that
  // follow: the "d" of "done" or the "2" of "2J" would become part of it.
  const char* doc = "evil \x1b]0;title\x07 text \x1b[31mred\x1b[0m \x1b[2J\x9b" "done\xc2\x9b" "2J\n\n```\n\x1b[H code\n```\n";
  std::string out = Render(doc, 40, StyleChoice::Dark, styling::Profile::ANSI256);
  // Coloured output holds escapes of the renderer's own, so these checks look for the particular
  // sequences of the input and not for the bare escape byte.
  EXPECT_EQ(out.find("\x1b]"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[31m"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[H"), std::string::npos);
  // The title sequence goes together with its text, which leaves two spaces after "evil". The lone
  // byte 0x9b is not valid UTF-8 and becomes U+FFFD. The well-formed "\xc2\x9b" is a control
  // character and is dropped by itself, so "2J" stays as text. The code line keeps its own space
  // after an indent of two.
  EXPECT_EQ(styling::Strip(out), "evil  text red \xef\xbf\xbd" "done2J\n\n   code");
}

// The parser decodes character references after the text was cleaned: an escape spelled
// "&#27;" or a C1 control spelled "&#x9b;" must not come out as the real thing, in text, table
// cells or link addresses.
TEST(MarkdownTest, EscapesSpelledAsCharacterReferencesNeverReachTheTerminal) {
  const char* doc =
      "a &#27;[31mred&#x1b;[0m b &#x1B;]0;x&#7; c &#27;[>4;2m d &#x9b;2J e\n\n"
      "[link](http://x/&#27;[2J) and ![pic](&#27;]0;t&#7;)\n\n"
      "| h |\n|---|\n| &#27;[31mcell |\n";
  std::string plain = Render(doc, 60);
  // Without colours the renderer writes no sequences of its own, so not one of these bytes may
  // appear anywhere.
  for (const char* bad : {"\x1b", "\x07", "\xc2\x9b"}) EXPECT_EQ(plain.find(bad), std::string::npos) << plain;
  // Removal must not take the text around it. "a &#27;[31mred" leaves "a red", the title sequence
  // leaves the two spaces before "c", and after the control character "2J" stays as ordinary text.
  EXPECT_NE(plain.find("a red b  c  d 2J e"), std::string::npos) << plain;
  EXPECT_NE(plain.find("http://x/"), std::string::npos) << plain;
  EXPECT_NE(plain.find("cell"), std::string::npos) << plain;
  // In colour, the only sequences left are the renderer's own colours.
  std::string coloured = Render(doc, 60, StyleChoice::Dark, styling::Profile::ANSI256);
  for (const char* bad : {"\x1b[31m", "\x1b]", "\x07", "\x1b[2J", "\xc2\x9b"}) {
    EXPECT_EQ(coloured.find(bad), std::string::npos) << styling::Visible(bad) << "\n" << styling::Visible(coloured);
  }
  // The list above names single sequences; this walk judges each one found. EscapeLength gives 0
  // where none starts. Otherwise the whole sequence is tested and "n - 1" is added, since the loop
  // adds the last 1: a sequence of 4 bytes at 10 continues at 14.
  for (size_t i = 0; i < coloured.size(); ++i) {
    if (size_t n = styling::EscapeLength(coloured, i)) {
      EXPECT_TRUE(styling::IsPlainSgr(std::string_view(coloured).substr(i, n))) << styling::Visible(coloured.substr(i, n));
      i += n - 1;
    }
  }
}

TEST(MarkdownTest, NewLinesCanBeJoined) {
  // A single line break becomes a space here, while the two spaces after "two" mark a hard break,
  // which survives. Other tests leave this option at its default, under which the lines of kPlan
  // stay apart.
  auto r = Renderer::New({.Style = StyleChoice::Dark, .WordWrap = 0, .PreserveNewLines = false,
                          .Profile = styling::Profile::Ascii});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r->Render("one\ntwo  \nthree"), "one two\nthree") << "a hard break stays";
}

TEST(MarkdownTest, StyleFollowsTheTerminalBackground) {
  struct Case {
    const char* colorfgbg;  // null: unset
    bool dark;
  };
  // The part after the last semicolon is the background: "0;default;15" counts as 15. Of the
  // values here, 7 and 15 are light, 0 and 8 dark. An unset, empty or unreadable variable means
  // dark.
  const Case cases[] = {
      {nullptr, true}, {"15;0", true}, {"0;15", false}, {"0;7", false}, {"12;8", true},
      {"0;default;15", false}, {"garbage", true}, {"", true},
  };
  for (const auto& c : cases) {
    // Stands in for the process environment, so the terminal that runs the test has no influence.
    // It answers for one name only and keeps "unset" (no value) apart from "set but empty".
    auto env = [&](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) != "COLORFGBG" || !c.colorfgbg) return std::nullopt;
      return std::string(c.colorfgbg);
    };
    auto r = Renderer::New({.Style = StyleChoice::Auto, .Env = env});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Dark(), c.dark) << (c.colorfgbg ? c.colorfgbg : "(unset)");
  }
}

TEST(MarkdownTest, EmptyAndHtml) {
  EXPECT_EQ(Render("", 40), "");
  // HTML is not interpreted: the tags show as text on their own lines.
  EXPECT_EQ(Render("<div>\nhi\n</div>\n", 40), "<div>\nhi\n</div>");
}

}  // namespace
}  // namespace tolva::markdown

namespace tolva::markdown {
namespace {

// The agent's text can nest quotes, lists or emphasis without end; past the limit the rest
// shows as its plain text instead of the walk overflowing the stack.
TEST(MarkdownDepthTest, DeepNestingEndsInPlainText) {
  struct Case {
    const char* name;
    std::string doc;
    // Text from the innermost level that must still be found in the output. For the quotes it is
    // "deep text", without the asterisks of the source.
    std::string inner;
  } cases[] = {
      {"quotes", std::string(200000, '>') + " deep *text*", "deep text"},
      {"lists", [] {
         std::string doc;
         // The text of an item starts two columns after its dash, so indenting line i by 2 * i
         // spaces puts it inside the item before it. The 2000 levels come to about 4 MB, nearly
         // all of it spaces.
         for (int i = 0; i < 2000; ++i) doc += std::string(static_cast<size_t>(i) * 2, ' ') + "- level\n";
         return doc;
       }(), "level"},
      {"emphasis", [] {
         std::string open, close;
         for (int i = 0; i < 3000; ++i) {
           // The two marks alternate because equal neighbours would join into "**", which means
           // strong. The closing marks are added in front to mirror the opening ones: after three
           // rounds both are "*_*".
           open += i % 2 ? "_" : "*";
           close = (i % 2 ? "_" : "*") + close;
         }
         return open + "x" + close;
       }(), "x"},
  };
  for (const auto& c : cases) {
    auto r = Renderer::New({.Style = StyleChoice::Dark, .WordWrap = 80, .Profile = styling::Profile::Ascii});
    ASSERT_TRUE(r.has_value());
    // Coming back from this call is the main point, as a stack overflow would end the whole test
    // program and not just fail this case.
    auto out = r->Render(c.doc);
    ASSERT_TRUE(out) << c.name;
    EXPECT_NE(out->find(c.inner), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace tolva::markdown
