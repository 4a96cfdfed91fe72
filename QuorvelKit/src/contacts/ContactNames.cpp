/*
 * Feeds contact records into ContactNameMap. A record's name is its cleaned full name, or else its
 * cleaned organization; a record with neither is skipped. Each of its phone numbers and addresses
 * is keyed by ExportOptions::contactKey and mapped to that name, charging the map's budget.
 */
#include "contacts/ContactNames.h"

#include "QuorvelKit/ExportOptions.h"
#include "support/Utf8.h"

namespace quorvel::detail {

std::string joinNameParts(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += part;
  }
  return joined;
}

// Whitespace and control bytes collapse into one space between words and vanish at both ends. A
// name that would pass kLongestName characters is cut and ends with an ellipsis.
std::string cleanName(std::string_view text) {
  const std::string repaired = repairUtf8(text);
  std::string name;
  std::size_t characters = 0;
  bool pendingSpace = false;
  for (const char c : repaired) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      pendingSpace = !name.empty();
      continue;
    }
    // A continuation byte belongs to the character already counted.
    if ((byte & 0xC0) != 0x80) {
      // A pending space counts as a character together with the character that follows it.
      if (characters + (pendingSpace ? 2 : 1) > kLongestName) return name + "\u2026";
      characters += pendingSpace ? 2 : 1;
    }
    if (pendingSpace) name += ' ';
    pendingSpace = false;
    name += c;
  }
  return name;
}

void ContactNameMap::add(std::string_view fullName, std::string_view organization,
                         const std::vector<std::string>& phones, const std::vector<std::string>& emails) {
  std::string name = cleanName(fullName);
  if (name.empty()) name = cleanName(organization);
  if (name.empty()) return;
  for (const auto& phone : phones) claim(phone, name);
  for (const auto& email : emails) claim(email, name);
}

void ContactNameMap::claim(std::string_view text, const std::string& name) {
  std::string key = ExportOptions::contactKey(text);
  // The first record to claim a key keeps it, and keys left empty by normalizing are skipped.
  if (key.empty() || names_.count(key) != 0) return;
  budget_.charge(key.size() + name.size());
  names_.emplace(std::move(key), name);
}

}  // namespace quorvel::detail
