// Plain text out of an archived message body (the `attributedBody` blob, a
// typed-stream archive of an attributed string).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::AttributedBody {

// Decodes the typed-stream archive and returns the characters of its root
// object when that is an attributed string (its plain string) or a string;
// absent for any other root object and for malformed input. Never reads out of
// bounds, loops forever or recurses without bound, whatever the bytes.
std::optional<std::string> unarchive(std::string_view bytes);

// Byte-level fallback: finds the first "NSString" marker, the length-prefixed
// text that follows it, and returns that text decoded as UTF-8 (invalid
// sequences become U+FFFD). Absent when the bytes do not have that shape.
std::optional<std::string> scan(std::string_view bytes);

}  // namespace quorvel::AttributedBody
