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

// The raw text of an archived attributed string (a message's attributedBody,
// or one version of an edited part): what the archive reader finds when that
// is not empty, otherwise what the byte scan finds; absent when neither finds
// anything. Not cleaned up.
std::optional<std::string> archivedText(std::string_view archived);

}  // namespace quorvel::detail
