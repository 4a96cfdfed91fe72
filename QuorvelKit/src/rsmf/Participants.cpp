/*
 * Builds the table of participants once per conversation. The constructor adds the owner, the
 * members and every sender of a message or reaction through add. add skips keys already present,
 * so the first display given for a key is kept. Ids are numbered in order of addition, with P1
 * always the owner, and of looks a sender up by key to return that id.
 */
#include "rsmf/Participants.h"

#include <algorithm>
#include <stdexcept>

namespace quorvel::detail {

namespace {

// Keys no identifier can take: identifiers are never empty.
const std::string kOwnerKey;
const std::string kUnknownKey = std::string(1, '\0');

// True only when there is exactly one '@' with at least one character on each side, as in a@b.
bool looksLikeEmail(const std::string& identifier) {
  const auto at = identifier.find('@');
  return at != std::string::npos && at > 0 && at + 1 < identifier.size() &&
         identifier.find('@', at + 1) == std::string::npos;
}

}  // namespace

Participants::Participants(const Conversation& conversation, const std::vector<Message>& messages,
                           const ExportOptions& options) {
  add(kOwnerKey, options.fullLabel(std::nullopt), options.ownerIdentifier);
  for (const Handle& member : conversation.participants)
    add(member.identifier, options.fullLabel(member), member.identifier);
  const auto addSender = [&](bool isFromMe, const std::optional<Handle>& handle) {
    if (isFromMe) return;
    if (handle) {
      add(handle->identifier, options.fullLabel(*handle), handle->identifier);
    } else {
      // Every sender without a handle shares the one NUL key, so the table gets at most one such
      // entry, and it gets no account id.
      add(kUnknownKey, options.senderLabel(false, std::nullopt), "");
    }
  };
  for (const Message& message : messages) {
    addSender(message.isFromMe, message.senderHandle);
    for (const Reaction& reaction : message.reactions) addSender(reaction.isFromMe, reaction.senderHandle);
  }
  // The lone member was added just above, so of cannot throw here.
  counterpart_ = !conversation.isGroup && conversation.participants.size() == 1
                     ? of(false, conversation.participants[0])
                     : owner();
}

void Participants::add(const std::string& key, std::string display, const std::string& identifier) {
  if (std::find(keys_.begin(), keys_.end(), key) != keys_.end()) return;
  keys_.push_back(key);
  // The size is taken before the push, plus one, so the third entry added gets P3.
  ids_.push_back("P" + std::to_string(ids_.size() + 1));
  nlohmann::ordered_json entry{{"id", ids_.back()}, {"display", display}};
  if (looksLikeEmail(identifier)) entry["email"] = identifier;
  if (!identifier.empty()) entry["account_id"] = identifier;
  manifest_.push_back(std::move(entry));
  displays_.push_back(std::move(display));
}

const std::string& Participants::of(bool isFromMe, const std::optional<Handle>& handle) const {
  const std::string& key = isFromMe ? kOwnerKey : handle ? handle->identifier : kUnknownKey;
  const auto found = std::find(keys_.begin(), keys_.end(), key);
  // Every sender of the messages was added when the table was made; a handle
  // from elsewhere is named as no one's.
  if (found == keys_.end()) throw std::logic_error("RSMF participant of a message not given: " + key);
  return ids_[static_cast<std::size_t>(found - keys_.begin())];
}

}  // namespace quorvel::detail
