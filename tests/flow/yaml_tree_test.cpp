/*
 * Feeds tables of small YAML texts to ParseYAML and CheckPlainYAML. Accepted texts are compared by
 * the compact JSON dump of the resulting tree, and refused ones by exact message and position. For
 * text with broken syntax, only the presence of a message is checked.
 */
#include "flow/yaml_tree.h"

#include <gtest/gtest.h>

namespace tolva::flow {
namespace {

// The dump shows how scalars are typed: the quoted '2' and "01" stay strings, while plain +7
// becomes the number 7. Keys come out sorted, so checksum precedes url although the text has them
// the other way round.
TEST(YAMLTreeTest, ReadsOneDocumentAsJSON) {
  struct Case {
    const char* text;
    const char* json;
  } cases[] = {
      {"latest: v1.2.3\nplatforms:\n  linux_amd64: {url: u, checksum: \"01\"}\n",
       R"({"latest":"v1.2.3","platforms":{"linux_amd64":{"checksum":"01","url":"u"}}})"},
      {"[1, '2', true, ~, 1.5, +7]", R"([1,"2",true,null,1.5,7])"},
      {"---\na: 1\n", R"({"a":1})"},
      {"a: 1\n...\n", R"({"a":1})"},  // the end marker closes the one document
      {"a: 1\n...\n# only a comment after it\n", R"({"a":1})"},
      {"", "null"},
      {"# nothing but a comment\n", "null"},
  };
  for (const auto& c : cases) {
    auto tree = ParseYAML(c.text);
    ASSERT_TRUE(tree) << c.text << ": " << tree.error().message();
    EXPECT_EQ(tree->dump(), c.json) << c.text;
  }
}

// After a document that ends before its text does, the parser reports one empty document after
// another at the same place: each must be an error, never a loop.
TEST(YAMLTreeTest, RefusesEverythingButOnePlainDocument) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({},"x")", "yaml: more than one document (line 1, column 3)"},
      {R"({"latest":"v1.0.0"},"platforms":{})", "yaml: more than one document (line 1, column 20)"},
      {"[1],", "yaml: more than one document (line 1, column 4)"},
      {"a: 1\n---\nb: 2\n", "yaml: more than one document (line 2, column 1)"},
      {"a: 1\n---\n", "yaml: more than one document (line 2, column 1)"},
      {"a: &x 1\nb: *x\n", "yaml: anchors and aliases are not accepted (line 1, column 4)"},
      {"a: 1\n---\nb: &x 2\n", "yaml: anchors and aliases are not accepted (line 3, column 4)"},
  };
  for (const auto& c : cases) {
    auto st = CheckPlainYAML(c.text);
    ASSERT_FALSE(st) << c.text;
    EXPECT_EQ(st.error().message(), c.error) << c.text;
    EXPECT_FALSE(ParseYAML(c.text)) << c.text;
  }
}

TEST(YAMLTreeTest, BrokenYAMLIsAnErrorFromTheParser) {
  // Unclosed brackets, an unclosed quote and a tab used as indentation.
  for (const char* text : {"[", "{a: 1", "a: 'open", "\t- x"}) {
    auto tree = ParseYAML(text);
    ASSERT_FALSE(tree) << text;
    EXPECT_NE(tree.error().message(), "") << text;
  }
}

}  // namespace
}  // namespace tolva::flow
