/*
 * Answers Unicode questions with ICU. graphemes splits UTF-8 text with a per-thread root-locale
 * character break iterator over a UText that reads the caller's bytes where they are, so each
 * result is a view into that text. scalars and firstScalar decode with U8_NEXT and turn ill-formed
 * sequences into U+FFFD. The predicates read ICU character properties. numericCharacters combines
 * graphemes with firstScalar, and lowercased converts to a UnicodeString and back.
 */
#include "support/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace quorvel::detail {

namespace {

// Making a character break iterator loads rule data; one per thread is reused.
icu::BreakIterator& characterBreaks() {
  // The lambda runs on a thread's first call only; if it throws, the thread_local stays
  // uninitialised and the next call on that thread tries again.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !made) throw std::runtime_error("ICU character break iterator unavailable");
    return made;
  }();
  return *iterator;
}

}  // namespace

std::vector<std::string_view> graphemes(std::string_view text) {
  std::vector<std::string_view> result;
  if (text.empty()) return result;
  UErrorCode status = U_ZERO_ERROR;
  // A UTF-8 UText reports native indexes as byte offsets, so the break positions below can be used
  // directly as substr offsets into `text`.
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU text unavailable");
  // The break iterator keeps a reference to the UText; it is detached below.
  icu::BreakIterator& breaks = characterBreaks();
  breaks.setText(utext, status);
  if (U_FAILURE(status)) {
    utext_close(utext);
    throw std::runtime_error("ICU character breaks unavailable");
  }
  std::int32_t start = breaks.first();
  for (std::int32_t end = breaks.next(); end != icu::BreakIterator::DONE; end = breaks.next()) {
    result.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    start = end;
  }
  // Gives the reused iterator empty text so that it no longer refers to the UText closed next, or
  // to the caller's bytes.
  breaks.setText(icu::UnicodeString());
  utext_close(utext);
  return result;
}

std::vector<char32_t> scalars(std::string_view text) {
  std::vector<char32_t> result;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // U8_NEXT moves i past the sequence, or past the ill-formed bytes, and sets c negative when
    // they are ill-formed; a lone 0xFF byte yields U+FFFD.
    U8_NEXT(s, i, length, c);
    result.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return result;
}

char32_t firstScalar(std::string_view text) {
  // U8_NEXT is not called on empty text, so 0 is returned for it.
  if (text.empty()) return 0;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  UChar32 c;
  U8_NEXT(s, i, length, c);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool isNumeric(char32_t scalar) {
  // Numeric type covers decimal digits, other digits such as '²', and numerals such as '½'.
  return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isControl(char32_t scalar) { return u_charType(static_cast<UChar32>(scalar)) == U_CONTROL_CHAR; }
bool isFormat(char32_t scalar) { return u_charType(static_cast<UChar32>(scalar)) == U_FORMAT_CHAR; }
bool isSpaceSeparator(char32_t scalar) { return u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR; }

bool isLineBreak(char32_t scalar) {
  // 0x0A to 0x0D are LF, VT, FF and CR.
  return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

std::vector<std::string_view> numericCharacters(std::string_view text) {
  std::vector<std::string_view> result;
  // Only a cluster's first scalar decides, and the whole cluster is kept, so a "1" carrying a
  // combining mark counts as one numeric character.
  for (std::string_view character : graphemes(text)) {
    if (isNumeric(firstScalar(character))) result.push_back(character);
  }
  return result;
}

std::string lowercased(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale applies no language-specific rules, and full lower-casing may change the
  // length: "İ" becomes "i" plus U+0307.
  unicode.toLower(icu::Locale::getRoot());
  std::string result;
  unicode.toUTF8String(result);
  return result;
}

}  // namespace quorvel::detail
