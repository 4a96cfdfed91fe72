// Message summaries come straight from the database: the reader must survive
// any bytes, and every version it hands back must be well-formed, non-empty
// UTF-8 text with a finite date.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "source/MessageSummary.h"
#include "support/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto summary = quorvel::detail::readMessageSummary(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& version : summary.editHistory) {
    if (version.text.empty() || quorvel::detail::repairUtf8(version.text) != version.text) std::abort();
    if (!std::isfinite(version.date) || version.part < 0) std::abort();
  }
  return 0;
}
