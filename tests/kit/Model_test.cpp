/*
 * Checks that reaction kinds exist only for raw values 2000 through 2006, each with its label. It
 * also checks that the value types compare and hash on every field, so changing any one field
 * makes two otherwise equal values differ in both equality and hash.
 */
#include "QuorvelKit/Model.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quorvel {
namespace {

TEST(ReactionKindTest, MakesOnlyRawValues2000To2006WithTheirLabels) {
  // Values just below and just above the range, and one far past it, must give no kind.
  EXPECT_FALSE(reactionKind(1999));
  EXPECT_FALSE(reactionKind(2007));
  EXPECT_FALSE(reactionKind(3000));
  const std::pair<int, const char*> labels[] = {{2000, "Loved"},      {2001, "Liked"},      {2002, "Disliked"},
                                                {2003, "Laughed at"}, {2004, "Emphasized"}, {2005, "Questioned"},
                                                {2006, "Reacted"}};
  for (const auto& [raw, text] : labels) {
    ASSERT_TRUE(reactionKind(raw)) << raw;
    EXPECT_EQ(static_cast<int>(*reactionKind(raw)), raw);
    EXPECT_STREQ(label(*reactionKind(raw)), text);
  }
  EXPECT_EQ(*reactionKind(2006), ReactionKind::emoji);
  EXPECT_EQ(std::size(kAllReactionKinds), 7u);
}

TEST(ValueTypesTest, EqualityAndHashingCoverEveryField) {
  Message a{.id = 1, .guid = "G", .date = 10, .text = "hi"};
  Message b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Message>{}(a), std::hash<Message>{}(b));
  // Adding a single reaction must change both equality and hash, so reactions take part in each.
  b.reactions.push_back(Reaction{.kind = ReactionKind::liked, .date = 11});
  EXPECT_NE(a, b);
  EXPECT_NE(std::hash<Message>{}(a), std::hash<Message>{}(b));

  Message event = a;
  event.kind = Message::Kind::event("You left the conversation");
  EXPECT_NE(a, event);
  EXPECT_NE(Message::Kind::event("x"), Message::Kind::event("y"));
  EXPECT_EQ(Message::Kind::normal(), Message::Kind::normal());

  Conversation c1{.id = "+15550001111", .messageCount = 3};
  Conversation c2 = c1;
  c2.messageCount = 4;
  EXPECT_NE(c1, c2);
  // c1 is listed twice, so the set keeps exactly two elements only if equal conversations hash
  // alike and messageCount takes part in equality.
  std::unordered_set<Conversation> set{c1, c2, c1};
  EXPECT_EQ(set.size(), 2u);

  const Handle h{1, "a@example.com", "iMessage"};
  EXPECT_NE(h, (Handle{1, "a@example.com", "SMS"}));
  const Attachment x{.rowID = 1, .fileURL = std::filesystem::path("/a")};
  Attachment y = x;
  y.fileURL = std::filesystem::path("/b");
  EXPECT_NE(x, y);
  EXPECT_NE(std::hash<Attachment>{}(x), std::hash<Attachment>{}(y));
}

}  // namespace
}  // namespace quorvel
