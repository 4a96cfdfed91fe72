/*
 * Cleans message text by decoding UTF-8 one code point at a time with ICU. It also extracts
 * attributed-body text, trying the archive reader first and the byte scan second.
 */
#include "source/MessageText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "QuorvelKit/AttributedBody.h"

namespace quorvel::detail {

std::optional<std::string> cleanMessageText(std::string_view raw) {
  std::string kept;
  kept.reserve(raw.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(raw.data());
  const auto length = static_cast<std::int32_t>(raw.size());
  // Byte positions of the first and one past the last character that is not white space.
  std::size_t firstVisible = std::string::npos;
  std::size_t endVisible = 0;
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // Ill-formed sequences are dropped together with the stored U+FFFC and U+FFFD, before NUL is
    // replaced. This way the U+FFFD written for a NUL survives.
    if (c < 0 || c == 0xFFFC || c == 0xFFFD) continue;
    const std::size_t before = kept.size();
    if (c == 0) {
      kept += "\xEF\xBF\xBD";
    } else {
      kept.append(raw.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    // Trimming works on byte offsets into kept. For example, "  hi \n" has firstVisible 2 and
    // endVisible 4, which gives "hi".
    if (!u_isUWhiteSpace(c)) {
      if (firstVisible == std::string::npos) firstVisible = before;
      endVisible = kept.size();
    }
  }
  if (firstVisible == std::string::npos) return std::nullopt;
  return kept.substr(firstVisible, endVisible - firstVisible);
}

std::optional<std::string> archivedText(std::string_view archived) {
  auto unarchived = AttributedBody::unarchive(archived);
  // An archive that decodes to an empty string still falls through to the byte scan.
  if (unarchived && !unarchived->empty()) return unarchived;
  return AttributedBody::scan(archived);
}

}  // namespace quorvel::detail
