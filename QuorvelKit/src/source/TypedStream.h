// Reader of the legacy typed-stream archive format (the one NSArchiver writes),
// reduced to what message bodies need: the characters of the root string.
#pragma once

#include <optional>
#include <string_view>

namespace quorvel::detail {

// Decodes `archive` as a typed stream and returns the raw bytes of the root
// object's characters: the string of an attributed string (a class whose chain
// contains NSAttributedString) or the string itself (a class whose chain
// contains NSString). Absent for a nil root, a root of any other class, and
// for any malformed or truncated archive. The view points into `archive`; the
// bytes are not checked for UTF-8.
//
// Safe on untrusted input: every read is bounds-checked, nesting is capped and
// the total work is linear in the size of `archive`.
std::optional<std::string_view> archivedRootText(std::string_view archive);

}  // namespace quorvel::detail
