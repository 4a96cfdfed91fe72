// The rule behind sanitize, for the writer's names that are built from parts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::detail {

// Longest name the writer makes: user-perceived characters, and bytes of
// UTF-8. Linux file systems allow 255 bytes per name component; the writer
// may add ".pdf" or " 12" to a sanitized name.
inline constexpr std::size_t kMaxNameCharacters = 120;
inline constexpr std::size_t kMaxNameBytes = 240;

// The user-perceived characters of `text` after sanitize's replacements and
// trimming, before anything is cut. Ill-formed UTF-8 is repaired first.
std::vector<std::string> sanitizedCharacters(std::string_view text);

// The total size in bytes of the characters.
std::size_t byteCount(const std::vector<std::string>& characters);

// The longest start of `text` of at most `bytes` bytes that ends between two
// scalars: how a character longer than a whole name (a letter under
// thousands of marks) is cut.
std::string_view leadingScalars(std::string_view text, std::size_t bytes);

}  // namespace quorvel::detail
