#include <algorithm>

#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/Formatting.h"
#include "bundle/CSVRecords.h"
#include "support/Unicode.h"
#include "support/Utf8.h"

namespace quorvel::ExportBundle {

namespace {

// What follows a sign in a plain number or a telephone number: number
// characters, blanks and ". , ( ) / -", with at least one number character.
// Scalars are compared, so a mark on any of them disqualifies the value.
bool isPlainNumber(std::string_view afterSign) {
  bool hasNumber = false;
  for (char32_t c : detail::scalars(afterSign)) {
    if (detail::isNumeric(c)) {
      hasNumber = true;
    } else if (std::u32string_view(U" .,()/-").find(c) == std::u32string_view::npos) {
      return false;
    }
  }
  return hasNumber;
}

// The sign and the formula starters are whole user-perceived characters: "="
// carrying a mark starts no formula.
bool needsFormulaGuard(std::string_view value) {
  const std::vector<std::string_view> characters = detail::graphemes(value);
  if (characters.empty()) return false;
  const std::string_view first = characters[0];
  if (first == "=" || first == "@") return true;
  if (first != "+" && first != "-") return false;
  // A lone sign is kept as it is.
  return characters.size() > 1 && !isPlainNumber(value.substr(first.size()));
}

// Quoting looks at every scalar, not only at whole characters: a comma or a
// double quote that carries a combining mark still splits or ends a field for
// a CSV reader.
bool needsQuotes(std::string_view value) {
  for (char32_t c : detail::scalars(value)) {
    if (c == U',' || c == U'"' || detail::isLineBreak(c)) return true;
  }
  return false;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

std::string optionalUTC(const std::optional<Instant>& instant) {
  return instant ? Formatting::iso8601UTC(*instant) : std::string();
}

// One record in the layout of csvText.
void appendRecord(std::string& text, const std::vector<std::string>& record) {
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (i > 0) text += ',';
    text += escapeCSV(record[i]);
  }
  text += "\r\n";
}

std::string reactionEntry(const Reaction& reaction, const ExportOptions& options) {
  const std::string who = options.senderName(reaction.isFromMe, reaction.senderHandle);
  std::string what;
  if (reaction.kind == ReactionKind::emoji) {
    what = reaction.emoji.value_or("");
  } else {
    what = label(reaction.kind);
  }
  return who + ": " + what;
}

// Each earlier version as its UTC date, a blank and its text, one a line.
std::string earlierVersions(const std::vector<EarlierVersion>& history) {
  std::vector<std::string> versions;
  for (const EarlierVersion& version : history)
    versions.push_back(Formatting::iso8601UTC(version.date) + " " + version.text);
  return join(versions, "\n");
}

}  // namespace

std::string escapeCSV(std::string_view value) {
  std::string v = detail::repairUtf8(value);
  const bool mayBeFormula = !v.empty() && (v[0] == '=' || v[0] == '@' || v[0] == '+' || v[0] == '-');
  if (mayBeFormula && needsFormulaGuard(v)) v.insert(v.begin(), '\'');
  if (!needsQuotes(v)) return v;
  std::string quoted = "\"";
  for (char c : v) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  quoted += '"';
  return quoted;
}

std::string csvText(const std::vector<std::vector<std::string>>& records) {
  std::string text;
  for (const auto& record : records) appendRecord(text, record);
  return text;
}

}  // namespace quorvel::ExportBundle

namespace quorvel::detail {

using namespace ExportBundle;

void csvPieces(const std::vector<Message>& messages, const ExportResult& result, const ExportOptions& options,
               const std::map<std::int64_t, std::string>& attachmentNames,
               const std::function<void(std::size_t done)>& onMessage,
               const std::function<void(std::string_view piece)>& take) {
  // Handed on in pieces of about this size.
  constexpr std::size_t kPieceBytes = 256 * 1024;
  const Formatting::DateFormatter local = Formatting::formatter("yyyy-MM-dd HH:mm:ss zzz", options.timeZone);
  // Each record is escaped as it is made, so that the calls between records
  // come through the whole of the work.
  std::string text;
  appendRecord(text, {"page", "date_utc", "date_local", "direction", "sender", "service", "text", "attachments",
                      "reactions", "edited", "unsent", "guid", "in_reply_to_guid", "delivered", "read", "send_error",
                      "deleted", "earlier_versions"});
  std::size_t done = 0;
  for (const Message& message : messages) {
    if (onMessage) onMessage(done++);
    const auto page = result.pageForMessage.find(message.id);
    const bool isEvent = message.kind.isEvent();

    std::vector<std::string> names;
    for (const Attachment& attachment : message.attachments) {
      const auto copy = attachmentNames.find(attachment.rowID);
      names.push_back(copy != attachmentNames.end() ? copy->second : attachment.displayName());
    }
    std::vector<std::string> reactions;
    for (const Reaction& reaction : message.reactions) reactions.push_back(reactionEntry(reaction, options));

    const std::vector<std::string> record{
        page != result.pageForMessage.end() ? options.batesNumber(page->second) : "",
        Formatting::iso8601UTC(message.date),
        local.string(message.date),
        message.isFromMe ? "sent" : "received",
        isEvent ? "event" : options.senderLabel(message.isFromMe, message.senderHandle),
        message.service,
        isEvent ? *message.kind.eventText : message.text.value_or(""),
        join(names, "; "),
        join(reactions, "; "),
        optionalUTC(message.editedDate),
        optionalUTC(message.retractedDate),
        message.guid,
        message.replyToGUID.value_or(""),
        optionalUTC(message.deliveredDate),
        optionalUTC(message.readDate),
        message.sendError != 0 ? std::to_string(message.sendError) : "",
        optionalUTC(message.deletedDate),
        earlierVersions(message.editHistory),
    };
    appendRecord(text, record);
    if (text.size() >= kPieceBytes) {
      take(text);
      text.clear();
    }
  }
  take(text);
}

}  // namespace quorvel::detail

namespace quorvel::ExportBundle {

std::string csv(const std::vector<Message>& messages, const ExportResult& result, const ExportOptions& options,
                const std::map<std::int64_t, std::string>& attachmentNames,
                const std::function<void(std::size_t done)>& onMessage) {
  std::string text;
  detail::csvPieces(messages, result, options, attachmentNames, onMessage,
                    [&text](std::string_view piece) { text += piece; });
  return text;
}

std::vector<std::string> missingAttachmentsHeader() { return {"message_id", "attachment_id", "filename", "reason"}; }

std::vector<std::string> missingAttachmentRow(std::int64_t messageID, const Attachment& attachment,
                                              const std::string& reason) {
  return {std::to_string(messageID), std::to_string(attachment.rowID), attachment.displayName(), reason};
}

}  // namespace quorvel::ExportBundle
