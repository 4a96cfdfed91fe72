#include "QuorvelKit/FileNames.h"

#include <algorithm>

#include "filenames/FileNameRules.h"
#include "support/Unicode.h"
#include "support/Utf8.h"

namespace quorvel::detail {

namespace {

bool isForbiddenScalar(char32_t c) {
  switch (c) {
    case U'/':
    case U'\\':
    case U':':
    case U'?':
    case U'%':
    case U'*':
    case U'|':
    case U'"':
    case U'<':
    case U'>': return true;
    default: return detail::isLineBreak(c) || detail::isControl(c);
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

std::vector<std::string> sanitizedCharacters(std::string_view text) {
  const std::string repaired = repairUtf8(text);
  std::vector<std::string_view> characters = graphemes(repaired);
  for (auto& character : characters) {
    if (isForbidden(character)) character = "-";
  }
  auto begin = std::find_if_not(characters.begin(), characters.end(), isBlank);
  auto end = std::find_if_not(characters.rbegin(), std::make_reverse_iterator(begin), isBlank).base();
  return std::vector<std::string>(begin, end);
}

std::size_t byteCount(const std::vector<std::string>& characters) {
  std::size_t bytes = 0;
  for (const auto& character : characters) bytes += character.size();
  return bytes;
}

std::string_view leadingScalars(std::string_view text, std::size_t bytes) {
  if (bytes >= text.size()) return text;
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace quorvel::detail

namespace quorvel::FileNames {

std::string sanitize(std::string_view text) {
  const std::vector<std::string> characters = detail::sanitizedCharacters(text);
  const std::size_t count = std::min(characters.size(), detail::kMaxNameCharacters);

  std::string result;
  for (std::size_t i = 0; i < count && result.size() + characters[i].size() <= detail::kMaxNameBytes; ++i) {
    result += characters[i];
  }
  if (result.empty() && count > 0) {
    // One character longer than the byte limit: keep the whole scalars that fit.
    result = detail::leadingScalars(characters.front(), detail::kMaxNameBytes);
  }
  if (result.empty() || result == "." || result == "..") return "Export";
  return result;
}

}  // namespace quorvel::FileNames
