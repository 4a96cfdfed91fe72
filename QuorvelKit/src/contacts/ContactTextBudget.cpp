/*
 * Counts the contact text one read holds against a fixed byte cap. Once a charge would pass the
 * cap, it throws ContactTextOverflow, whose message names the source and the cap.
 */
#include "contacts/ContactTextBudget.h"

#include <string>
#include <utility>

#include "contacts/ContactsFailure.h"

namespace quorvel::detail {

namespace {

constexpr std::size_t kMegabyte = 1000 * 1000;

std::string sizeText(std::size_t bytes) {
  // Whole megabytes are shown as such: 64000000 gives "64 MB", while 1500000 gives "1500000
  // bytes".
  if (bytes >= kMegabyte && bytes % kMegabyte == 0) return std::to_string(bytes / kMegabyte) + " MB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

ContactTextBudget::ContactTextBudget(std::filesystem::path source, std::size_t bytes)
    : source_(std::move(source)), budget_(bytes) {}

void ContactTextBudget::charge(std::size_t bytes) {
  // The charge is compared with what remains instead of being added first, so it cannot wrap,
  // because charged_ never exceeds budget_; a charge that exactly fills the budget still passes.
  if (bytes <= budget_ - charged_) {
    charged_ += bytes;
    return;
  }
  throw ContactTextOverflow(cannotReadContacts(
      source_, "its contacts hold more than " + sizeText(budget_) + " of text, more than any address book"));
}

}  // namespace quorvel::detail
