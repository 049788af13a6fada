/*
 * Checks which answers an operation accepts by id, and how its context ends: by its own cancel or
 * reset, or with the command context it was created under.
 */
#include "term/operation.h"
#include "term/commands.h"

#include <gtest/gtest.h>

namespace tolva::term {
namespace {

TEST(OperationTest, AnswersOnlyItsOwnIdUntilReset) {
  Operation none;
  EXPECT_FALSE(none.running());
  EXPECT_FALSE(none.answers(0));
  none.cancel();  // nothing to end
  EXPECT_FALSE(none.context().done());

  Operation first = NewOperation();
  Operation second = NewOperation();
  EXPECT_NE(first.id(), 0u);
  EXPECT_NE(first.id(), second.id());
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(first.answers(first.id()));
  EXPECT_FALSE(first.answers(second.id()));

  // Cancelled, it still owns the answer that says it was given up; reset, it owns nothing.
  first.cancel();
  EXPECT_FALSE(first.running());
  EXPECT_TRUE(first.context().done());
  EXPECT_TRUE(first.answers(first.id()));
  uint64_t id = second.id();
  // Held from before the reset, this context shows that reset also ends the running work rather
  // than only forgetting its id.
  base::Context ctx = second.context();
  second.reset();
  EXPECT_TRUE(ctx.done());
  EXPECT_FALSE(second.answers(id));
}

TEST(OperationTest, EndsWithTheProgramsContext) {
  base::Context program = base::Context::WithCancel(base::Context::Background());
  detail::SetCommandContext(&program);
  Operation op = NewOperation();
  // Cleared before the cancel below, so op can only end through a link made when it was created.
  detail::SetCommandContext(nullptr);
  EXPECT_TRUE(op.running());
  program.cancel();
  EXPECT_FALSE(op.running());
}

}  // namespace
}  // namespace tolva::term
