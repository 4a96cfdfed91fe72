/*
 * Parses and checks the values several subcommands share: ISO 8601 date-times into Instants,
 * --from/--to pairs into an inclusive range, decimal megabyte sizes into bytes, and folders into
 * absolute paths. It also looks up a conversation by id and reports pictures that could not be
 * decoded. The two parsers walk the text with one position that readDigits and expect advance only
 * on success. Every rejection throws UsageError with a message that quotes the text and names the
 * accepted form.
 */
#include "CommandLine.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <utility>

namespace quorvel::cli {

namespace {

// Reads exactly `count` decimal digits at `position`.
bool readDigits(const std::string& text, std::size_t& position, std::size_t count, int& value) {
  // position moves only once all count characters have proved to be digits; on failure it stays
  // put, though value may hold a partial result.
  if (position + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[position + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  position += count;
  return true;
}

bool expect(const std::string& text, std::size_t& position, char c) {
  if (position >= text.size() || text[position] != c) return false;
  ++position;
  return true;
}

}  // namespace

Instant parseDateTime(const std::string& text) {
  // Built once up front, so each failure below throws the same message quoting the whole text.
  const UsageError invalid("invalid date-time \"" + text +
                           "\": expected ISO 8601 such as 2024-03-10T14:30:00Z or 2024-03-10T09:30:00-05:00");
  std::size_t p = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The fixed shape YYYY-MM-DDTHH:MM:SS; the chain stops at the first part that does not match.
  if (!readDigits(text, p, 4, year) || !expect(text, p, '-') || !readDigits(text, p, 2, month) ||
      !expect(text, p, '-') || !readDigits(text, p, 2, day) || !expect(text, p, 'T') || !readDigits(text, p, 2, hour) ||
      !expect(text, p, ':') || !readDigits(text, p, 2, minute) || !expect(text, p, ':') ||
      !readDigits(text, p, 2, second)) {
    throw invalid;
  }
  // The fraction is kept in whole nanoseconds, the finest unit a database
  // stores; later digits are dropped.
  std::int64_t nanoseconds = 0;
  // A dot or a comma starts the fraction. Each digit adds its weight: ".25" gives 2×100,000,000 +
  // 5×10,000,000 = 250,000,000 ns. After the ninth digit scale is 0, so later digits add nothing.
  if (p < text.size() && (text[p] == '.' || text[p] == ',')) {
    const std::size_t start = ++p;
    std::int64_t scale = 100'000'000;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
      nanoseconds += (text[p] - '0') * scale;
      scale /= 10;
      ++p;
    }
    // A separator with no digits after it is rejected.
    if (p == start) throw invalid;
  }
  int offsetSeconds = 0;
  // A zone is required, either Z or a signed hh:mm offset; text with neither is rejected.
  if (expect(text, p, 'Z')) {
    offsetSeconds = 0;
  } else if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    const int sign = text[p++] == '-' ? -1 : 1;
    int offsetHours = 0, offsetMinutes = 0;
    if (!readDigits(text, p, 2, offsetHours) || !expect(text, p, ':') || !readDigits(text, p, 2, offsetMinutes) ||
        offsetHours > 23 || offsetMinutes > 59) {
      throw invalid;
    }
    // For -05:00 offsetSeconds is -18000, so subtracting it below adds five hours: 09:30:00-05:00
    // becomes 14:30:00 UTC.
    offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
  } else {
    throw invalid;
  }
  // Trailing characters of any kind make the whole text invalid.
  if (p != text.size()) throw invalid;

  using namespace std::chrono;
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // date.ok() rejects impossible dates such as 2023-02-29 or month 13; a second of 60 is refused
  // too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) throw invalid;
  // Days since the Unix epoch; seconds below is that instant in Unix seconds less
  // kReferenceDateUnixOffset.
  const std::int64_t days = sys_days(date).time_since_epoch().count();
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds -
                               static_cast<std::int64_t>(kReferenceDateUnixOffset);
  // Worked out as a stored nanosecond date is (a count of nanoseconds divided
  // by 10^9), so that the text of a message's own instant selects exactly that
  // message at either end of the inclusive range. Beyond the years that a
  // 64-bit count of nanoseconds reaches, the plain sum serves.
  constexpr std::int64_t kNanosecondSecondsLimit = 9'000'000'000;
  // 9e9 seconds times 10^9 is 9e18, under the int64 maximum of about 9.22e18, so the product
  // cannot overflow inside this window.
  if (seconds > -kNanosecondSecondsLimit && seconds < kNanosecondSecondsLimit) {
    return static_cast<double>(seconds * 1'000'000'000 + nanoseconds) / 1'000'000'000.0;
  }
  return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1'000'000'000.0;
}

DateRange parseDateRange(const std::optional<std::string>& from, const std::optional<std::string>& to) {
  DateRange range;
  if (from) range.from = parseDateTime(*from);
  if (to) range.to = parseDateTime(*to);
  // Equal instants pass and give a range of one instant.
  if (range.from && range.to && *range.from > *range.to) {
    throw UsageError("--from " + *from + " is later than --to " + *to + ": the range would hold no message");
  }
  return range;
}

std::int64_t parseMegabytes(const std::string& text) {
  const UsageError invalid("invalid size \"" + text + "\": expected a number of megabytes such as 25 or 0.5");
  // Worked out in millionths of a megabyte (bytes) from the digits, so that
  // no rounding of a binary fraction moves a limit by a byte.
  std::int64_t whole = 0;
  std::size_t p = 0;
  constexpr std::int64_t kMaxMegabytes = 1'000'000;
  // The cap is checked at every digit, so a long run of digits throws before whole can overflow.
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    whole = whole * 10 + (text[p] - '0');
    if (whole > kMaxMegabytes) throw UsageError("size \"" + text + "\" is too large: at most 1000000 MB");
    ++p;
  }
  // p started at 0, so here it equals the count of whole digits.
  const std::size_t wholeDigits = p;
  std::int64_t fraction = 0;
  // Six fraction digits make up a megabyte in bytes: "0.5" adds 5×100,000 = 500,000. A seventh
  // digit meets scale 0 and is dropped, which rounds down.
  std::int64_t scale = 100'000;
  std::size_t fractionDigits = 0;
  if (p < text.size() && text[p] == '.') {
    ++p;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p, ++fractionDigits) {
      fraction += (text[p] - '0') * scale;
      scale /= 10;
    }
  }
  // Rejects trailing text, as well as an empty string or a lone "." that carries no digits.
  if (p != text.size() || wholeDigits + fractionDigits == 0) throw invalid;
  const std::int64_t bytes = whole * 1'000'000 + fraction;
  // "0.0000001" rounds down to 0 bytes and is refused here just like "0".
  if (bytes < 1) throw UsageError("size \"" + text + "\" must be more than 0 MB");
  return bytes;
}

std::string absoluteFolder(const std::string& folder) {
  // lexically_normal removes "." and ".." segments from the text alone, without consulting the
  // file system.
  return std::filesystem::absolute(folder).lexically_normal().string();
}

Conversation findConversation(const MessagesLibrary& library, const std::string& id, ConversationTotals totals) {
  if (auto conversation = library.conversation(id, totals)) return std::move(*conversation);
  throw UsageError("no conversation with id \"" + id + "\" (list them with: quorvel-cli conversations)");
}

void reportUndecodablePictures(const ExportResult& result) {
  // One line on standard error per undecodable file; nothing is written when the list is empty.
  for (const auto& file : result.undecodablePictures) {
    std::cerr << "quorvel-cli: the picture " << file.string()
              << " cannot be decoded; the transcript lists it as an attachment\n";
  }
}

}  // namespace quorvel::cli
