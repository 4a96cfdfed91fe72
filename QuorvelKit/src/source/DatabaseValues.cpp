#include "source/DatabaseValues.h"

#include "support/Unicode.h"
#include "support/Utf8.h"

namespace quorvel::detail {

std::string participantKey(std::string_view identifier) {
  const std::string text = repairUtf8(identifier);
  if (text.find('@') != std::string::npos) return lowercased(text);

  std::string kept;
  for (const auto character : graphemes(text)) {
    if (character == "+" || isNumeric(firstScalar(character))) kept += character;
  }
  if (!kept.empty()) return kept;
  return lowercased(text);
}

std::string chatList(const std::vector<std::int64_t>& chatRowIDs) {
  std::string list;
  for (std::size_t i = 0; i < chatRowIDs.size(); ++i) {
    if (i > 0) list += ',';
    list += std::to_string(chatRowIDs[i]);
  }
  return list;
}

}  // namespace quorvel::detail
