// Unicode questions the text rules ask: user-perceived characters (extended
// grapheme clusters), the numeric property, general categories and full
// lower-casing. Every function expects well-formed UTF-8; callers repair text
// from outside with repairUtf8 first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::detail {

// The extended grapheme clusters of `text`, in order, as views into it.
std::vector<std::string_view> graphemes(std::string_view text);

// The Unicode scalars of `text`, in order.
std::vector<char32_t> scalars(std::string_view text);

// The first scalar of `text`; 0 when it is empty.
char32_t firstScalar(std::string_view text);

// True when the scalar has a numeric type (decimal digits and other numerals).
bool isNumeric(char32_t scalar);

// General categories Cc, Cf and Zs.
bool isControl(char32_t scalar);
bool isFormat(char32_t scalar);
bool isSpaceSeparator(char32_t scalar);

// U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isLineBreak(char32_t scalar);

// The characters of `text` whose first scalar is numeric, joined in order.
std::vector<std::string_view> numericCharacters(std::string_view text);

// Full Unicode lower-casing, independent of the user's language.
std::string lowercased(std::string_view text);

}  // namespace quorvel::detail
