// Folding tapbacks: the indexed folder against the rules applied one row at a
// time to each message's list, over long random mixes of adds and removals.
#include "source/ReactionFolding.h"

#include <gtest/gtest.h>

#include <random>

namespace quorvel {
namespace {

// One generated event: the message index it targets, whether it adds or removes, and the
// reaction's fields.
struct Row {
  std::size_t message;
  bool adding;
  ReactionKind kind;
  std::optional<std::string> emoji;
  bool isFromMe;
  std::optional<Handle> sender;
  Instant date;
};

// The rules as written: scan the message's list on every row.
void foldByScanning(std::vector<Message>& messages, const Row& row) {
  auto& reactions = messages[row.message].reactions;
  // A nullopt handle matches only another nullopt, so from-me rows, whose handle is always
  // cleared, match each other.
  const auto sameSender = [&](const Reaction& r) { return r.isFromMe == row.isFromMe && r.senderHandle == row.sender; };
  if (row.adding) {
    // Adding drops every earlier non-emoji reaction by that sender before appending. A sender
    // therefore holds at most one non-emoji reaction per message, while emoji reactions
    // accumulate.
    std::erase_if(reactions, [&](const Reaction& r) { return sameSender(r) && r.kind != ReactionKind::emoji; });
    reactions.push_back(Reaction{row.kind, row.emoji, row.sender, row.isFromMe, row.date});
  } else {
    std::erase_if(reactions, [&](const Reaction& r) {
      // Removal takes every match of the kind. For emoji, the emoji text must match too.
      return sameSender(r) && r.kind == row.kind && (row.kind != ReactionKind::emoji || r.emoji == row.emoji);
    });
  }
}

TEST(ReactionFoldingTest, AgreesWithTheRulesOverRandomMixes) {
  const std::vector<std::optional<Handle>> senders = {std::nullopt, Handle{1, "+15550001", "iMessage"},
                                                      Handle{1, "+15550001", "SMS"}, Handle{2, "a@b.c", ""}};
  const std::vector<std::optional<std::string>> emoji = {std::nullopt, "\U0001F44D", "\U0001F480", ""};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    // One to three messages, so rows often land on the same message and interact.
    const std::size_t messageCount = 1 + random() % 3;
    std::vector<Message> expected(messageCount);
    std::vector<Message> folded(messageCount);
    detail::ReactionFolder folder;
    for (int i = 0; i < 400; ++i) {
      Row row{
          random() % messageCount,        random() % 3 != 0, kAllReactionKinds[random() % std::size(kAllReactionKinds)],
          emoji[random() % emoji.size()], random() % 4 == 0, senders[random() % senders.size()],
          static_cast<Instant>(i)};
      // From-me rows carry no handle, so both the scanner and the folder compare them as nullopt.
      if (row.isFromMe) row.sender.reset();
      foldByScanning(expected, row);
      if (row.adding) {
        folder.add(row.message, Reaction{row.kind, row.emoji, row.sender, row.isFromMe, row.date});
      } else {
        folder.remove(row.message, row.kind, row.emoji, row.isFromMe, row.sender);
      }
    }
    // The folder is applied once, after all 400 rows, so its accumulated state is compared with
    // the row-by-row scan.
    folder.applyTo(folded);
    for (std::size_t m = 0; m < messageCount; ++m) {
      // Vector equality also checks order, so the folder must keep insertion order.
      EXPECT_EQ(folded[m].reactions, expected[m].reactions) << "seed " << seed << ", message " << m;
    }
  }
}

}  // namespace
}  // namespace quorvel
