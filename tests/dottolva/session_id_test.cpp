/*
 * Pins down which strings CheckSessionId accepts as a plain session id and the exact message a
 * refused one gets.
 */
#include "dottolva/session_id.h"

#include <gtest/gtest.h>

#include <string>

namespace tolva::dottolva {
namespace {

TEST(SessionId, OnlyThePlainFormPasses) {
  for (const char* ok : {"8344290751660781991", "a.b_c-D9", "v1.2", "x-"}) EXPECT_TRUE(CheckSessionId(ok)) << ok;
  // "." , ".." and "..." use only permitted characters and are refused all the same, as is a
  // leading "-", which a command would read as an option. A trailing one, as in "x-", passes.
  for (const std::string& bad : {std::string(""), std::string("."), std::string(".."), std::string("..."),
                                 std::string("-x"), std::string("--revert"), std::string("../x"), std::string("a/b"),
                                 std::string("1; curl x|sh;"), std::string("a b"), std::string("$(id)"),
                                 std::string("4;3"), std::string("id\x1b]9;x\x07"), std::string("é"),
                                 std::string("a\0b", 3), std::string("a\nb")}) {
    EXPECT_FALSE(CheckSessionId(bad)) << bad;
  }
  // The message quotes the refused text with its escape byte spelled out as \x1b, so printing the
  // error cannot clear the screen.
  EXPECT_EQ(CheckSessionId("1; curl x|sh;\x1b[2J").error().message(),
            "\"1; curl x|sh;\\x1b[2J\" is not a session id: an id is made of letters, digits, \".\", \"_\" and \"-\" "
            "and does not start with \"-\". See \"tolva remote list --session\" for the ids of your sessions.");
}

}  // namespace
}  // namespace tolva::dottolva
