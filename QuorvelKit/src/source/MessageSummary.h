// Reading a message's `message_summary_info`: the binary property list in
// which Messages keeps the earlier versions of edited parts (key "ec") and the
// parts the sender unsent (key "rp").
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "QuorvelKit/Model.h"

namespace quorvel::detail {

struct MessageSummary {
  // Every version of every part but the last of each part, by part index,
  // oldest first; empty when anything about the history is not as expected.
  std::vector<EarlierVersion> editHistory;
  // The list under "rp"; empty when absent or not a list of whole numbers.
  std::vector<std::int64_t> unsentParts;

  bool operator==(const MessageSummary&) const = default;
};

// What the blob records. Never fails: bytes that are not a property list, an
// "ec" that is not a dictionary from part indexes to lists of versions, or any
// version whose "t" yields no text or whose "d" is not a finite number give an
// empty history; the unsent parts are read independently of the history.
MessageSummary readMessageSummary(std::string_view blob);

}  // namespace quorvel::detail
