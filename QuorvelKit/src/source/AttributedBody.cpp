#include "QuorvelKit/AttributedBody.h"

namespace quorvel::AttributedBody {

std::optional<std::string> unarchive(std::string_view) { return std::nullopt; }
std::optional<std::string> scan(std::string_view) { return std::nullopt; }

}  // namespace quorvel::AttributedBody
