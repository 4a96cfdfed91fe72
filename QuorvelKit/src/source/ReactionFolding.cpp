/*
 * Folds the reaction adds and removals of one load into the reactions still standing on each
 * message. add and remove keep entries_ in row order and only mark an entry as no longer standing,
 * so the indexes kept in standing_, per message and sender, stay valid. applyTo then moves the
 * standing entries onto their messages and empties both containers for the next load.
 */
#include "source/ReactionFolding.h"

#include "support/HashCombine.h"

namespace quorvel::detail {

std::size_t ReactionFolder::SenderKeyHash::operator()(const SenderKey& key) const noexcept {
  return HashCombiner().add(key.messageIndex).add(key.isFromMe).add(key.sender).value();
}

void ReactionFolder::add(std::size_t messageIndex, Reaction reaction) {
  Standing& standing = standing_[SenderKey{messageIndex, reaction.isFromMe, reaction.senderHandle}];
  if (standing.tapback) {
    entries_[*standing.tapback].standing = false;
    standing.tapback.reset();
  }
  // Taken before the push_back below, so it is the index the new entry will have.
  const std::size_t index = entries_.size();
  if (reaction.kind == ReactionKind::emoji) {
    standing.emoji[reaction.emoji].push_back(index);
  } else {
    standing.tapback = index;
  }
  entries_.push_back(Entry{messageIndex, std::move(reaction)});
}

void ReactionFolder::remove(std::size_t messageIndex, ReactionKind kind, const std::optional<std::string>& emoji,
                            bool isFromMe, const std::optional<Handle>& sender) {
  const auto found = standing_.find(SenderKey{messageIndex, isFromMe, sender});
  if (found == standing_.end()) return;
  Standing& standing = found->second;
  if (kind != ReactionKind::emoji) {
    if (standing.tapback && entries_[*standing.tapback].reaction.kind == kind) {
      entries_[*standing.tapback].standing = false;
      standing.tapback.reset();
    }
    return;
  }
  const auto sameEmoji = standing.emoji.find(emoji);
  if (sameEmoji == standing.emoji.end()) return;
  // Removing one emoji takes away every copy of it that this sender added.
  for (const std::size_t index : sameEmoji->second) entries_[index].standing = false;
  standing.emoji.erase(sameEmoji);
}

void ReactionFolder::applyTo(std::vector<Message>& messages) {
  for (Entry& entry : entries_) {
    if (entry.standing) messages[entry.messageIndex].reactions.push_back(std::move(entry.reaction));
  }
  entries_.clear();
  standing_.clear();
}

}  // namespace quorvel::detail
