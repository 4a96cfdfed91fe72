// UTF-8 repair for text that comes from outside (database columns, archived
// bodies): ill-formed sequences become U+FFFD instead of failing.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::detail {

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD (one per
// maximal ill-formed subpart). Well-formed input is returned unchanged.
std::string repairUtf8(std::string_view bytes);

// `text` with every NUL character replaced by U+FFFD, so that a text shown or
// written where a NUL would end it keeps what follows the NUL.
std::string replacingNUL(std::string text);

}  // namespace quorvel::detail
