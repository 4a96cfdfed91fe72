// Feeds arbitrary bytes to the text rules that see outside text (handle
// identifiers, message texts, names): none may crash, and each must keep its
// promise about its result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/ExportSettings.h"
#include "QuorvelKit/FileNames.h"
#include "QuorvelKit/Formatting.h"
#include "support/Unicode.h"
#include "support/Utf8.h"
#include "transcript/TranscriptText.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Text counts as well-formed when repairUtf8 leaves it unchanged.
bool isWellFormed(std::string_view text) { return quorvel::detail::repairUtf8(text) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // sanitize must give a single usable path component: not empty, not "." or "..", no "/" or NUL,
  // at most 240 bytes and 120 graphemes, and well-formed UTF-8.
  const std::string name = FileNames::sanitize(input);
  require(!name.empty() && name != "." && name != "..");
  require(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
  require(name.size() <= 240 && isWellFormed(name));
  require(detail::graphemes(name).size() <= 120);

  const std::string field = ExportBundle::escapeCSV(input);
  require(isWellFormed(field));
  // A field counts as quoted when it starts and ends with a double quote. Otherwise it must hold
  // no comma, quote, CR or LF; for example, "a,b" must come back quoted.
  const bool quoted = field.size() >= 2 && field.front() == '"' && field.back() == '"';
  if (!quoted) require(field.find_first_of(",\"\r\n") == std::string::npos);

  const std::string key = ExportOptions::contactKey(input);
  require(isWellFormed(key));
  const std::string shown = Formatting::identifier(input);
  require(isWellFormed(shown));

  // The raw input is stored as a contact name under the key made from the same input. Both labels
  // must still come back well-formed.
  ExportOptions options;
  options.timeZone = "UTC";
  options.contactNames[key] = std::string(input);
  const Handle handle{1, std::string(input), "SMS"};
  require(isWellFormed(options.fullLabel(handle)));
  require(isWellFormed(options.displayName(handle)));

  // The first bytes double as a time zone identifier and an instant.
  const std::string zone(input.substr(0, 32));
  double instant = 0;
  // The first 8 bytes are read as a double; a shorter input leaves it at 0. The value may be NaN
  // or infinite, and every call below must survive that.
  if (size >= sizeof instant) __builtin_memcpy(&instant, data, sizeof instant);
  (void)Formatting::offset(zone, instant);
  (void)Formatting::formatter("yyyy-MM-dd HH:mm:ss zzz", zone).string(instant);
  (void)pdf::timeZoneDescription(zone, instant, -instant);
  (void)exportName(input, instant);
  return 0;
}
