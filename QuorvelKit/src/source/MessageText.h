// Clean-up of a message's raw text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::detail {

// The raw text without U+FFFC (attachment placeholders) and U+FFFD, trimmed of
// white space and line breaks at both ends; absent when nothing remains. An
// embedded NUL is shown as U+FFFD (after the stored ones are removed), so that
// it neither ends the text nor vanishes.
std::optional<std::string> cleanMessageText(std::string_view raw);

}  // namespace quorvel::detail
