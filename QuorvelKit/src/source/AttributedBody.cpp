#include "QuorvelKit/AttributedBody.h"

#include <algorithm>
#include <cstdint>

#include "source/TypedStream.h"
#include "support/Utf8.h"

namespace quorvel::AttributedBody {

namespace {

// Position of the first occurrence of `of` in `in`, searched left to right.
std::optional<std::size_t> firstIndex(std::string_view of, std::string_view in) {
  const std::size_t position = in.find(of);
  if (position == std::string_view::npos) return std::nullopt;
  return position;
}

// Little-endian unsigned integer of `width` bytes at `at`; the caller has
// checked that they are there.
std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i > 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i - 1]);
  return value;
}

}  // namespace

std::optional<std::string> unarchive(std::string_view bytes) {
  const std::optional<std::string_view> text = detail::archivedRootText(bytes);
  if (!text) return std::nullopt;
  return detail::repairUtf8(*text);
}

std::optional<std::string> scan(std::string_view bytes) {
  const std::optional<std::size_t> marker = firstIndex("NSString", bytes);
  if (!marker) return std::nullopt;

  // The counted-bytes type "+" of the string's characters follows the class
  // name closely; only the first one in a short window is trusted.
  const std::size_t start = *marker + 8;
  const std::size_t end = std::min(start + 16, bytes.size());
  std::size_t plus = start;
  while (plus < end && bytes[plus] != '+') ++plus;
  if (plus >= end) return std::nullopt;

  if (plus + 1 >= bytes.size()) return std::nullopt;
  const auto lengthMarker = static_cast<std::uint8_t>(bytes[plus + 1]);
  std::uint64_t length = 0;
  std::size_t first = 0;
  if (lengthMarker == 0x81) {
    if (plus + 3 >= bytes.size()) return std::nullopt;
    length = littleEndian(bytes, plus + 2, 2);
    first = plus + 4;
  } else if (lengthMarker == 0x82) {
    if (plus + 5 >= bytes.size()) return std::nullopt;
    length = littleEndian(bytes, plus + 2, 4);
    first = plus + 6;
  } else {
    length = lengthMarker;
    first = plus + 2;
  }

  if (length == 0 || length > bytes.size() - std::min(first, bytes.size())) return std::nullopt;
  return detail::repairUtf8(bytes.substr(first, static_cast<std::size_t>(length)));
}

}  // namespace quorvel::AttributedBody
