/*
 * Decodes a message's binary property list with libplist into its edit history and unsent part
 * numbers. parse builds the tree, and readMessageSummary looks up "ec" and "rp", passing each node
 * to a helper that checks its type. Any mismatch in the history discards the whole history, while
 * "rp" is read on its own. Memory that libplist returns is released by unique_ptr deleters: the
 * tree through plist_free, and strings, data and the dictionary iterator through free.
 */
#include "source/MessageSummary.h"

#include <plist/plist.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "source/MessageText.h"

namespace quorvel::detail {

namespace {

// Deleter for a libplist tree, used by PlistPtr to free the whole tree when the root goes out of
// scope.
struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

struct MallocFree {
  void operator()(void* memory) const { std::free(memory); }
};

PlistPtr parse(std::string_view blob) {
  // The blob's size must fit the 32-bit length that plist_from_bin takes. An empty blob, an
  // oversized blob or a failed parse gives a null pointer.
  if (blob.empty() || blob.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  plist_t root = nullptr;
  plist_from_bin(blob.data(), static_cast<std::uint32_t>(blob.size()), &root);
  return PlistPtr(root);
}

// Only PLIST_UINT nodes are accepted. A real number or any other type gives absent.
std::optional<std::int64_t> wholeNumber(plist_t node) {
  if (plist_get_node_type(node) != PLIST_UINT) return std::nullopt;
  std::uint64_t value = 0;
  plist_get_uint_val(node, &value);
  // libplist hands signed integers back in their two's complement form.
  return static_cast<std::int64_t>(value);
}

// Both reals and integers count. NaN and infinities are rejected, so a "d" of infinity makes its
// version invalid.
std::optional<double> number(plist_t node) {
  double value = 0;
  if (plist_get_node_type(node) == PLIST_REAL) {
    plist_get_real_val(node, &value);
  } else if (const auto whole = wholeNumber(node)) {
    value = static_cast<double>(*whole);
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::string> versionText(plist_t node) {
  if (plist_get_node_type(node) != PLIST_DATA) return std::nullopt;
  char* bytes = nullptr;
  std::uint64_t length = 0;
  plist_get_data_val(node, &bytes, &length);
  // Owning the buffer frees it on every return path below.
  const std::unique_ptr<char, MallocFree> owned(bytes);
  if (bytes == nullptr) return std::nullopt;
  const auto raw = archivedText(std::string_view(bytes, static_cast<std::size_t>(length)));
  if (!raw) return std::nullopt;
  return cleanMessageText(*raw);
}

// The whole key must be a non-negative decimal. "-1", "1a", "" and values that overflow int are
// rejected. from_chars accepts leading zeros, so "01" reads as 1.
std::optional<int> partIndex(const char* key) {
  if (key == nullptr) return std::nullopt;
  const std::string_view text(key);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// The earlier versions under "ec", or absent when the history is malformed.
std::optional<std::vector<EarlierVersion>> earlierVersions(plist_t history) {
  if (plist_get_node_type(history) != PLIST_DICT) return std::nullopt;
  // std::map orders the parts by index, whatever order the dictionary yields them in.
  std::map<int, plist_t> parts;
  plist_dict_iter iterator = nullptr;
  plist_dict_new_iter(history, &iterator);
  const std::unique_ptr<void, MallocFree> ownedIterator(iterator);
  bool wellFormed = iterator != nullptr;
  // The loop ends when plist_dict_next_item yields no value, or at the first bad entry.
  while (wellFormed) {
    char* rawKey = nullptr;
    plist_t versions = nullptr;
    plist_dict_next_item(history, iterator, &rawKey, &versions);
    const std::unique_ptr<char, MallocFree> key(rawKey);
    if (versions == nullptr) break;
    const auto index = partIndex(key.get());
    // A repeated index fails emplace and marks the history malformed. For example, keys "1" and
    // "01" both give 1.
    wellFormed = index && plist_get_node_type(versions) == PLIST_ARRAY && parts.emplace(*index, versions).second;
  }
  if (!wellFormed) return std::nullopt;

  std::vector<EarlierVersion> result;
  for (const auto& [index, versions] : parts) {
    const std::uint32_t count = plist_array_get_size(versions);
    for (std::uint32_t i = 0; i < count; ++i) {
      const plist_t version = plist_array_get_item(versions, i);
      if (plist_get_node_type(version) != PLIST_DICT) return std::nullopt;
      const auto date = number(plist_dict_get_item(version, "d"));
      auto text = versionText(plist_dict_get_item(version, "t"));
      if (!date || !text) return std::nullopt;
      // The last entry of each list is the current version, so it is checked but not kept.
      // Versions [A, B, C] of one part give A and B.
      if (i + 1 < count) result.push_back(EarlierVersion{index, *date, std::move(*text)});
    }
  }
  return result;
}

std::vector<std::int64_t> unsentParts(plist_t list) {
  if (plist_get_node_type(list) != PLIST_ARRAY) return {};
  std::vector<std::int64_t> parts;
  const std::uint32_t count = plist_array_get_size(list);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto part = wholeNumber(plist_array_get_item(list, i));
    // A single entry that is not a whole number empties the whole list.
    if (!part) return {};
    parts.push_back(*part);
  }
  return parts;
}

}  // namespace

MessageSummary readMessageSummary(std::string_view blob) {
  const PlistPtr root = parse(blob);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return {};
  MessageSummary summary;
  // A missing "ec" leaves the history empty, the same result as a malformed one.
  if (const plist_t history = plist_dict_get_item(root.get(), "ec")) {
    summary.editHistory = earlierVersions(history).value_or(std::vector<EarlierVersion>{});
  }
  if (const plist_t list = plist_dict_get_item(root.get(), "rp")) summary.unsentParts = unsentParts(list);
  return summary;
}

}  // namespace quorvel::detail
