// The clean-up that turns a message's raw text into the text the transcript shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// `raw` without any U+FFFC (the placeholders where attachments stood) or
// U+FFFD (characters that could not be read), then trimmed of Unicode white
// space and line breaks at both ends. Ill-formed UTF-8 in `raw` counts as
// U+FFFD and is dropped with it. Absent when nothing is left.
std::optional<std::string> cleanMessageText(std::string_view raw);

}  // namespace quorvel
