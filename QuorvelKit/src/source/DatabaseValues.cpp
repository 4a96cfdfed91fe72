/*
 * Reduces a handle identifier to a key for comparing participants, and joins chat ROWIDs into the
 * list that the loading statements splice into their IN clauses. Lower-casing uses ICU's root
 * locale, so a key does not depend on the user's locale.
 */
#include "source/DatabaseValues.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace quorvel::detail {

namespace {

std::string lowercased(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace

std::string participantKey(std::string_view identifier) {
  // Any '@' counts as an e-mail address, which is lower-cased whole with no digit extraction.
  if (identifier.find('@') != std::string_view::npos) return lowercased(identifier);

  std::string digits;
  const auto* s = reinterpret_cast<const std::uint8_t*>(identifier.data());
  const auto length = static_cast<std::int32_t>(identifier.size());
  // U8_NEXT moves i past one code point and gives a negative c for ill-formed bytes, which are
  // then dropped. For example, "+1 (555) 010-2" keeps "+15550102".
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c == '+' || (c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE)) {
      digits.append(identifier.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  // An identifier with no number characters, such as a plain name, falls back to its lower-cased
  // form.
  if (!digits.empty()) return digits;
  return lowercased(identifier);
}

std::string chatList(const std::vector<std::int64_t>& chatRowIDs) {
  std::string list;
  for (std::size_t i = 0; i < chatRowIDs.size(); ++i) {
    if (i > 0) list += ',';
    list += std::to_string(chatRowIDs[i]);
  }
  return list;
}

}  // namespace quorvel::detail
