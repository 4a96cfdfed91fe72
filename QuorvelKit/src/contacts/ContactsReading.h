// Contacts::loadNames with the cap on the text a read may hold given by the
// caller (tests use a small one).
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

namespace quorvel::detail {

// What Contacts::loadNames does, failing once the text the read holds passes
// `textBudget` bytes instead of Contacts::kMostContactText.
std::map<std::string, std::string> loadNamesWithin(const std::filesystem::path& source, std::size_t textBudget);

}  // namespace quorvel::detail
