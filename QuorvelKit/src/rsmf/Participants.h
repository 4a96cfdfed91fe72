// The people an RSMF manifest names, each once, with the id events refer to
// them by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Model.h"

namespace quorvel::detail {

class Participants {
 public:
  // The owner, the conversation's members in order, then every other handle
  // that sends one of `messages` or one of their reactions, in order of first
  // appearance, and "Unknown sender" when a message or reaction of someone
  // else has no handle. Handles are told apart by identifier.
  Participants(const Conversation& conversation, const std::vector<Message>& messages, const ExportOptions& options);

  // The id of the owner.
  const std::string& owner() const { return ids_.front(); }
  // The id of whoever sent a message or made a reaction: the owner when
  // isFromMe, else the handle's participant, else "Unknown sender". Throws
  // std::logic_error for a sender none of the messages had.
  const std::string& of(bool isFromMe, const std::optional<Handle>& handle) const;
  // The id of the one other member of a conversation of two; the owner when
  // there is none.
  const std::string& counterpart() const { return counterpart_; }

  // Every id, in the order above.
  const std::vector<std::string>& ids() const { return ids_; }
  // The displays, in the same order.
  const std::vector<std::string>& displays() const { return displays_; }
  // The manifest's "participants" array.
  nlohmann::ordered_json manifest() const { return manifest_; }

 private:
  void add(const std::string& key, std::string display, const std::string& identifier);

  std::vector<std::string> keys_;
  std::vector<std::string> ids_;
  std::vector<std::string> displays_;
  std::string counterpart_;
  nlohmann::ordered_json manifest_ = nlohmann::ordered_json::array();
};

}  // namespace quorvel::detail
