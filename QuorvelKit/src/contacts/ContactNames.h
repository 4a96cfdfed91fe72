// The rule that turns contacts, one at a time, into the name map: which name a
// contact shows, which keys it claims, and that the first claim of a key wins.
// Both readers (vCard files and Mac databases) feed it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/ContactTextBudget.h"

namespace quorvel::detail {

// The characters (Unicode scalars) a name keeps. Laying out a name costs more
// than its length: a longer one would make every line that shows it slow.
inline constexpr std::size_t kLongestName = 1000;

// Name parts joined with single spaces, empty parts left out.
std::string joinNameParts(std::initializer_list<std::string_view> parts);

// `text` as a one-line name: ill-formed UTF-8 repaired, control characters
// (NUL, tabs, line breaks) turned into spaces, runs of spaces made one, ends
// trimmed; longer than kLongestName characters, its first kLongestName
// (without a space where it is cut) and "…".
std::string cleanName(std::string_view text);

class ContactNameMap {
 public:
  // An empty map whose entries, and the values the readers read into it, are
  // charged to `budget`.
  explicit ContactNameMap(ContactTextBudget& budget) : budget_(budget) {}

  // Adds one contact. Its name is cleanName(fullName), else
  // cleanName(organization); with neither it adds nothing. Each phone number in
  // order, then each e-mail address in order, is keyed by
  // ExportOptions::contactKey; empty keys and keys already held are skipped.
  // Each entry made is charged (key and name); throws ContactTextOverflow past
  // the budget.
  void add(std::string_view fullName, std::string_view organization, const std::vector<std::string>& phones,
           const std::vector<std::string>& emails);

  // The budget a reader charges the values it reads to.
  ContactTextBudget& budget() { return budget_; }

  std::map<std::string, std::string> take() { return std::move(names_); }

 private:
  void claim(std::string_view text, const std::string& name);

  ContactTextBudget& budget_;
  std::map<std::string, std::string> names_;
};

}  // namespace quorvel::detail
