/*
 * Checks which names may be used for a teleport directory, and the error text for a refused one.
 */
#include "cli/directory_name.h"

#include <gtest/gtest.h>

using tolva::cli::CheckDirectoryName;

TEST(DirectoryName, OnlyPlainNamesPass) {
  // Two dots inside a longer name are harmless, as are spaces and shell characters; only the whole
  // name "." or ".." is refused.
  for (const char* ok : {"tolva-session-123", "tolva-widgets-9384867168583854666", "tolva-session-..", "tolva-a b-$(x)"}) {
    EXPECT_TRUE(CheckDirectoryName(ok, "id").has_value()) << ok;
  }
  // The explicit length of 8 keeps the NUL byte and the x after it; without it the string would
  // end at "tolva-".
  for (std::string bad : {std::string("tolva-session-../evil"), std::string("tolva-x-a/b"), std::string("."),
                          std::string(".."), std::string(""), std::string("tolva-\0x", 8)}) {
    EXPECT_FALSE(CheckDirectoryName(bad, "id").has_value()) << bad;
  }
  EXPECT_EQ(CheckDirectoryName("tolva-session-../evil", "../evil").error().message(),
            "cannot teleport to session \"../evil\": \"tolva-session-../evil\" is not a usable directory name; "
            "session ids and repository names must not contain \"/\"");
}
