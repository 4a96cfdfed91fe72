/*
 * Produces the declaration text that goes with an export. declarationText turns the facts into a
 * map of named fields, and fillTemplate puts each field's value where the declaration template
 * names it between "{{" and "}}". Dates appear in the facts' time zone. An empty case title,
 * exhibit label or Messages folder becomes a line the signer fills in by hand.
 */
#include "QuorvelKit/Declaration.h"

#include "QuorvelKit/Formatting.h"
#include "support/Utf8.h"

namespace quorvel::ExportBundle {

namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";
// A blank the signer fills in by hand, where the export knows nothing.
constexpr std::string_view kBlank = "______________________________";

std::string orBlank(const std::string& value) { return value.empty() ? std::string(kBlank) : value; }

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : std::string(separator)) + part;
  return text;
}

}  // namespace

std::string fillTemplate(std::string_view text, const std::map<std::string, std::string>& fields) {
  std::string filled;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find(kOpen, at);
    // When no "{{" remains, open is npos and substr copies the rest of the text. With "a{{x}}b"
    // and at 0, open is 1 and "a" is copied.
    filled.append(text.substr(at, open == std::string_view::npos ? open : open - at));
    if (open == std::string_view::npos) return filled;
    // A "}}" with no "{{" before it is copied as ordinary text. Field values are appended to the
    // result and never searched, so a value holding "{{" stays as it is.
    const std::size_t close = text.find(kClose, open + kOpen.size());
    if (close == std::string_view::npos) {
      throw TemplateError("The template has a \"{{\" without its \"}}\".");
    }
    // The name is everything between the braces, unchanged. "{{ case }}" looks up " case " and
    // throws, and "{{}}" looks up the empty name.
    const std::string name(text.substr(open + kOpen.size(), close - open - kOpen.size()));
    const auto field = fields.find(name);
    if (field == fields.end()) throw TemplateError("The template names the unknown field {{" + name + "}}.");
    filled += field->second;
    at = close + kClose.size();
  }
}

std::string declarationText(const DeclarationFacts& facts) {
  const Formatting::DateFormatter date = Formatting::formatter("yyyy-MM-dd HH:mm:ss zzz", facts.timeZone);
  const auto dateOr = [&date](const std::optional<Instant>& instant, const char* absent) {
    return instant ? date.string(*instant) : std::string(absent);
  };
  const SourceInfo& source = facts.source;
  const std::string tool = "Quorvel " + facts.appVersion;
  std::string range = "all messages of the conversation (no date range was applied)";
  // With only one end of the range set, the other end reads as the first or last message, for
  // example "the first message to 2024-03-01 12:00:00 UTC".
  if (facts.rangeStart || facts.rangeEnd) {
    range = dateOr(facts.rangeStart, "the first message") + " to " + dateOr(facts.rangeEnd, "the last message");
  }
  // wal_modified reads "not applicable" whenever no WAL digest exists, even if a modification date
  // is known.
  const std::map<std::string, std::string> fields = {
      {"case", orBlank(facts.caseTitle)},
      {"exhibit", orBlank(facts.exhibitLabel)},
      {"tool", tool},
      {"messages_folder", source.messagesFolder.empty() ? std::string(kBlank) : source.messagesFolder.string()},
      {"snapshot_time", date.string(source.snapshotDate)},
      {"database_sha256", source.databaseSHA256},
      {"database_modified", dateOr(source.databaseModified, "unknown")},
      {"wal_sha256", source.databaseWALSHA256.value_or("none (no write-ahead log with data was copied)")},
      {"wal_modified", source.databaseWALSHA256 ? dateOr(source.databaseWALModified, "unknown") : "not applicable"},
      {"computer", source.computerName},
      {"exported_by", source.exportedBy},
      {"conversation", facts.conversationTitle},
      {"participants", joined(facts.participants, "; ")},
      {"date_range", range},
      {"time_zone", facts.timeZone},
      {"first_bates", facts.firstBates},
      {"last_bates", facts.lastBates},
      {"page_count", std::to_string(facts.pageCount)},
      {"message_count", std::to_string(facts.messageCount)},
      {"attachments_copied", std::to_string(facts.copiedAttachments)},
      {"attachments_unavailable", std::to_string(facts.unavailableAttachments)},
      {"recently_deleted_shown", std::to_string(facts.recentlyDeletedShown)},
      {"report_sha256", facts.reportSHA256},
  };
  return detail::repairUtf8(fillTemplate(declarationTemplate(), fields));
}

}  // namespace quorvel::ExportBundle
