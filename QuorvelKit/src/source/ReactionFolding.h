// Folding tapback rows into the reactions that stand on each message.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "QuorvelKit/Model.h"

namespace quorvel::detail {

// Collects the adds and removals of one load, in row order, and hands the
// reactions that still stand to their messages at the end. Each row costs
// constant time on average, however many reactions a message gathers.
//
// The rules: an added tapback of any kind first takes away the same sender's
// standing tapback of a kind other than emoji, then stands itself (emoji
// reactions accumulate). A removal takes away the same sender's reactions of
// that kind, and for emoji only those with the same emoji. The same sender
// means the same isFromMe and the same handle (both absent, or equal).
class ReactionFolder {
 public:
  void add(std::size_t messageIndex, Reaction reaction);
  void remove(std::size_t messageIndex, ReactionKind kind, const std::optional<std::string>& emoji, bool isFromMe,
              const std::optional<Handle>& sender);

  // Appends to each message the reactions that stand on it, in the order in
  // which they were added. `messages` are those the indexes refer to.
  void applyTo(std::vector<Message>& messages);

 private:
  struct Entry {
    std::size_t messageIndex;
    Reaction reaction;
    bool standing = true;
  };
  struct SenderKey {
    std::size_t messageIndex;
    bool isFromMe;
    std::optional<Handle> sender;
    bool operator==(const SenderKey&) const = default;
  };
  struct SenderKeyHash {
    std::size_t operator()(const SenderKey& key) const noexcept;
  };
  // What one sender has standing on one message: at most one tapback that is
  // not an emoji (each add replaces it), and the emoji reactions by emoji.
  struct Standing {
    std::optional<std::size_t> tapback;
    std::unordered_map<std::optional<std::string>, std::vector<std::size_t>> emoji;
  };

  std::vector<Entry> entries_;
  std::unordered_map<SenderKey, Standing, SenderKeyHash> standing_;
};

}  // namespace quorvel::detail
