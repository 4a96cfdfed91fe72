// Message summaries for fixtures, written with the same property-list library
// that reads them (it writes the binary format Messages uses).
#include <plist/plist.h>

#include <memory>
#include <stdexcept>

#include "MessagesFolderWriter.h"

namespace quorvel::fixtures {

namespace {

// These deleters let unique_ptr free the plist tree and the binary buffer on every exit, including
// the throw below.
struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
struct BinaryFree {
  void operator()(char* bytes) const { plist_to_bin_free(bytes); }
};

}  // namespace

std::string messageSummaryInfo(const MessageSummaryFacts& facts) {
  // Only root is owned here; nodes attached beneath it by plist_dict_set_item and
  // plist_array_append_item are freed with it.
  const std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree> root(plist_new_dict());
  if (!facts.editHistory.empty()) {
    plist_t history = plist_new_dict();
    // std::map yields part indexes in ascending order; each becomes a decimal key, e.g. part 2
    // gives "2".
    for (const auto& [part, versions] : facts.editHistory) {
      plist_t list = plist_new_array();
      for (const auto& version : versions) {
        const std::string body = archivedAttributedString(version.text);
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "d", plist_new_real(version.date));
        plist_dict_set_item(entry, "t", plist_new_data(body.data(), body.size()));
        plist_array_append_item(list, entry);
      }
      plist_dict_set_item(history, std::to_string(part).c_str(), list);
    }
    plist_dict_set_item(root.get(), "ec", history);
  }
  if (!facts.unsentParts.empty()) {
    plist_t parts = plist_new_array();
    for (const auto part : facts.unsentParts)
      plist_array_append_item(parts, plist_new_uint(static_cast<std::uint64_t>(part)));
    plist_dict_set_item(root.get(), "rp", parts);
  }
  char* bytes = nullptr;
  std::uint32_t length = 0;
  // If serialization fails, bytes stays null; owned is made first so the buffer is freed after
  // being copied into the result.
  plist_to_bin(root.get(), &bytes, &length);
  const std::unique_ptr<char, BinaryFree> owned(bytes);
  if (bytes == nullptr) throw std::runtime_error("cannot write a message summary");
  return std::string(bytes, length);
}

}  // namespace quorvel::fixtures
