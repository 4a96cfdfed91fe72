// Archived message bodies come straight from the database: both readers must
// survive any bytes and hand back well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "QuorvelKit/AttributedBody.h"
#include "source/MessageText.h"
#include "support/Utf8.h"

namespace {

void checkText(const std::optional<std::string>& text) {
  if (!text) return;
  if (quorvel::detail::repairUtf8(*text) != *text) std::abort();
  quorvel::detail::cleanMessageText(*text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkText(quorvel::AttributedBody::unarchive(bytes));
  checkText(quorvel::AttributedBody::scan(bytes));
  return 0;
}
