#include "source/MessageText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace quorvel {

std::optional<std::string> cleanMessageText(std::string_view raw) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(raw.data());
  const auto length = static_cast<std::int32_t>(raw.size());

  std::string kept;
  kept.reserve(raw.size());
  // End of the kept text up to its last character that is not white space.
  std::size_t contentEnd = 0;
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0 || c == 0xFFFC || c == 0xFFFD) continue;
    const bool blank = u_isUWhiteSpace(c);
    if (blank && kept.empty()) continue;
    kept.append(raw.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    if (!blank) contentEnd = kept.size();
  }
  kept.resize(contentEnd);
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace quorvel
