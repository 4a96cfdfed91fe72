#include <algorithm>

#include "QuorvelKit/ExportBundle.h"
#include "support/Unicode.h"
#include "support/Utf8.h"

namespace quorvel::ExportBundle {

namespace {

constexpr std::size_t kMaxCharacters = 120;
// Linux file systems allow 255 bytes per name component; the writer may add
// ".pdf" or " 12" to a sanitized name.
constexpr std::size_t kMaxBytes = 240;

bool isForbiddenScalar(char32_t c) {
  switch (c) {
    case U'/': case U'\\': case U':': case U'?': case U'%':
    case U'*': case U'|': case U'"': case U'<': case U'>':
      return true;
    default:
      return detail::isLineBreak(c) || detail::isControl(c);
  }
}

// A character is forbidden when it begins with a forbidden or format scalar,
// or holds a forbidden scalar anywhere (a prepended mark can carry a "/" inside
// its character). Format scalars that only extend a character, such as the
// joiner inside an emoji sequence, are kept.
bool isForbidden(std::string_view character) {
  const char32_t first = detail::firstScalar(character);
  if (detail::isFormat(first)) return true;
  const auto all = detail::scalars(character);
  return std::any_of(all.begin(), all.end(), isForbiddenScalar);
}

bool isBlank(std::string_view character) {
  const auto all = detail::scalars(character);
  return all.size() == 1 && (all[0] == U'\t' || detail::isSpaceSeparator(all[0]));
}

}  // namespace

std::string sanitize(std::string_view text) {
  const std::string repaired = detail::repairUtf8(text);
  std::vector<std::string_view> characters = detail::graphemes(repaired);
  for (auto& character : characters) {
    if (isForbidden(character)) character = "-";
  }
  auto begin = std::find_if_not(characters.begin(), characters.end(), isBlank);
  auto end = std::find_if_not(characters.rbegin(), std::make_reverse_iterator(begin), isBlank).base();
  if (end - begin > static_cast<std::ptrdiff_t>(kMaxCharacters)) end = begin + kMaxCharacters;

  std::string result;
  for (auto it = begin; it != end && result.size() + it->size() <= kMaxBytes; ++it) result += *it;
  if (result.empty() && begin != end) {
    // One character longer than the byte limit: keep the whole scalars that fit.
    std::size_t cut = kMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>((*begin)[cut]) & 0xC0) == 0x80) --cut;
    result = begin->substr(0, cut);
  }
  if (result.empty() || result == "." || result == "..") return "Export";
  return result;
}

}  // namespace quorvel::ExportBundle
