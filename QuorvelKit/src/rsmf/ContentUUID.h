// UUIDs that the content they name decides, so that writing the same content
// twice gives the same bytes.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::detail {

// A UUID in its usual text form (8-4-4-4-12 lower-case hexadecimal digits)
// made from the SHA-256 of `content`: version 8 (custom), RFC 4122 variant.
std::string contentUUID(std::string_view content);

}  // namespace quorvel::detail
