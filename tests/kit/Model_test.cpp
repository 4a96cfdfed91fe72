#include "QuorvelKit/Model.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ReactionKindTest, MakesOnlyRawValues2000To2006) {
  EXPECT_FALSE(reactionKind(1999));
  EXPECT_FALSE(reactionKind(2007));
  ASSERT_TRUE(reactionKind(2006));
  EXPECT_EQ(*reactionKind(2006), ReactionKind::emoji);
  EXPECT_STREQ(label(ReactionKind::emoji), "Reacted");
}

}  // namespace
}  // namespace quorvel
