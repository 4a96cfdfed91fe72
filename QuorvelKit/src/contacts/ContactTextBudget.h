// The cap on the contact text one read holds at once: the values read from
// its sources and the names entered for numbers and addresses. A real address
// book holds a few megabytes of it; a hostile one could otherwise fill memory.
#pragma once

#include <cstddef>
#include <filesystem>

#include "QuorvelKit/Contacts.h"

namespace quorvel::detail {

// Thrown when a read passes its budget. A folder's reader passes over a
// database that cannot be read, but never this.
struct ContactTextOverflow : Contacts::ContactsError {
  using Contacts::ContactsError::ContactsError;
};

class ContactTextBudget {
 public:
  // A budget of `bytes` for the read of `source` (the path the error names).
  ContactTextBudget(std::filesystem::path source, std::size_t bytes);

  // Counts `bytes` more text. Throws ContactTextOverflow "Cannot read contacts
  // from <source>: its contacts hold more than 64 MB of text, more than any
  // address book." once the count passes the budget.
  void charge(std::size_t bytes);

 private:
  std::filesystem::path source_;
  std::size_t budget_;
  std::size_t charged_ = 0;
};

}  // namespace quorvel::detail
