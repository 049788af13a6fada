/*
 * Wraps an error twice and checks that the message joins the steps outermost first, while the
 * innermost kind and message stay reachable.
 */
#include "base/error.h"

#include <gtest/gtest.h>

using tolva::base::Error;

TEST(Error, WrapFormatsStepAndKeepsKindReachable) {
  Error inner("token expired", "auth.expired");
  Error outer = Error::Wrap("failed to list tasks", Error::Wrap("request failed", inner));
  EXPECT_EQ(outer.message(), "failed to list tasks: request failed: token expired");
  EXPECT_TRUE(outer.is("auth.expired"));
  EXPECT_FALSE(outer.is("other"));
  // An error without a kind does not match the empty kind.
  EXPECT_FALSE(Error("plain").is(""));
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_EQ(outer.cause()->cause()->message(), "token expired");
}
