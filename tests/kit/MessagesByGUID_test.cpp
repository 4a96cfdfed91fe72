// Finding the message a reply answers by its GUID.
#include <gtest/gtest.h>

#include "transcript/MessageNotes.h"

namespace quorvel::pdf {
namespace {

Message withGUID(std::int64_t id, std::string guid) {
  Message message;
  message.id = id;
  message.guid = std::move(guid);
  return message;
}

TEST(MessagesByGUIDTest, FindsTheFirstMessageOfAGUIDInTheExportsOrder) {
  // Out of GUID order, a GUID twice, one message without a GUID.
  const std::vector<Message> messages = {withGUID(1, "C"), withGUID(2, "A"), withGUID(3, ""),
                                         withGUID(4, "B"), withGUID(5, "A"), withGUID(6, "AB")};
  const MessagesByGUID byGUID(messages);
  const struct {
    const char* guid;
    std::int64_t id;  // 0: none
  } cases[] = {{"A", 2}, {"AB", 6}, {"B", 4}, {"C", 1}, {"", 0}, {"D", 0}, {"0", 0}, {"Ab", 0}};
  for (const auto& c : cases) {
    const Message* found = byGUID.find(c.guid);
    EXPECT_EQ(found ? found->id : 0, c.id) << c.guid;
  }
  EXPECT_EQ(MessagesByGUID({}).find("A"), nullptr);
}

}  // namespace
}  // namespace quorvel::pdf
