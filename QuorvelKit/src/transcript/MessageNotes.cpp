/*
 * Builds the history note lines under a message, together with the GUID lookup they need.
 * MessagesByGUID is built once over the export's messages and asked by historyNotes for a reply's
 * target. excerpt shortens that target's text, effectName names the send effect, and texts from
 * the database go through DirectionControls::isolated before entering a note. A message with none
 * of the checked fields set yields an empty vector.
 */
#include "transcript/MessageNotes.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <utility>

#include "QuorvelKit/DirectionControls.h"
#include "support/Unicode.h"
#include "support/Utf8.h"

namespace quorvel::pdf {

namespace {

// Counted in grapheme clusters, so a cut never splits a user-perceived character.
constexpr std::size_t kReplyExcerptLength = 80;

// The text of a reply's target on one line: white space runs as one blank,
// at most kReplyExcerptLength characters, "…" after a cut.
std::string excerpt(const std::optional<std::string>& text) {
  if (!text) return "[no text]";
  const std::string repaired = detail::repairUtf8(*text);
  std::string collapsed;
  bool inSpace = false;
  std::size_t count = 0;
  for (const std::string_view character : detail::graphemes(repaired)) {
    // A cluster counts as white space by its first scalar alone, and a blank run is written out as
    // a single " ".
    const bool space = u_isUWhiteSpace(static_cast<UChar32>(detail::firstScalar(character)));
    // Runs collapse: "a \n\t b" gives "a b".
    if (space && inSpace) continue;
    inSpace = space;
    // The check comes before appending, so text of exactly 80 characters returns uncut. The
    // ellipsis appears only when an 81st character, after collapsing, exists.
    if (count == kReplyExcerptLength) return collapsed + "\u2026";
    collapsed.append(space ? std::string_view(" ") : character);
    ++count;
  }
  return collapsed;
}

}  // namespace

// Messages with an empty GUID are left out and can never be found. stable_sort keeps equal GUIDs
// in the export's order, which find's "first" depends on.
MessagesByGUID::MessagesByGUID(const std::vector<Message>& messages) {
  sorted_.reserve(messages.size());
  for (const Message& message : messages) {
    if (!message.guid.empty()) sorted_.push_back(&message);
  }
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const Message* a, const Message* b) { return a->guid < b->guid; });
}

const Message* MessagesByGUID::find(std::string_view guid) const {
  const auto found = std::lower_bound(sorted_.begin(), sorted_.end(), guid,
                                      [](const Message* message, std::string_view key) { return message->guid < key; });
  // lower_bound gives the first GUID not less than the key. It counts only if it is equal;
  // otherwise, and for an empty list, the result is null.
  return found != sorted_.end() && (*found)->guid == guid ? *found : nullptr;
}

std::string effectName(const std::string& identifier) {
  static const std::pair<const char*, const char*> kKnown[] = {
      {"impact", "Slam"},
      {"loud", "Loud"},
      {"gentle", "Gentle"},
      {"invisibleink", "Invisible Ink"},
      {"CKConfettiEffect", "Confetti"},
      {"CKFireworksEffect", "Fireworks"},
      {"CKHappyBirthdayEffect", "Balloons"},
      {"CKHeartEffect", "Love"},
      {"CKLasersEffect", "Lasers"},
      {"CKShootingStarEffect", "Shooting Star"},
      {"CKSparklesEffect", "Celebration"},
      {"CKSpotlightEffect", "Spotlight"},
      {"CKEchoEffect", "Echo"},
  };
  // Only the part after the last dot is compared: "x.y.CKEchoEffect" gives "Echo". With no dot,
  // the whole identifier is compared. An unknown or trailing-dot identifier comes back whole.
  const std::size_t dot = identifier.rfind('.');
  const std::string last = dot == std::string::npos ? identifier : identifier.substr(dot + 1);
  for (const auto& [component, name] : kKnown) {
    if (last == component) return name;
  }
  return identifier;
}

std::vector<std::string> historyNotes(const Message& message, const ExportOptions& options,
                                      const Formatting::DateFormatter& shortFormat, const MessagesByGUID& byGUID) {
  std::vector<std::string> notes;
  const auto date = [&](Instant instant) { return shortFormat.string(instant); };
  // On newer systems unsending a part sets the edit date too; without an
  // earlier version on record, nothing says the rest was edited.
  const bool partUnsent = message.text && !message.unsentParts.empty() && message.editedDate;
  // The edit note is dropped only for a partly unsent message with no earlier versions. When an
  // edit history exists, the same edit date is reported as an edit too.
  if (message.editedDate && !(partUnsent && message.editHistory.empty())) {
    notes.push_back("Edited by sender (" + date(*message.editedDate) + "); final text shown");
  }
  for (const EarlierVersion& version : message.editHistory) {
    notes.push_back("Earlier version (" + date(version.date) + "): \u201C" + DirectionControls::isolated(version.text) +
                    "\u201D");
  }
  if (partUnsent) notes.push_back("Part of this message was unsent by sender (" + date(*message.editedDate) + ")");
  if (message.retractedDate) {
    notes.push_back("Unsent by sender (" + date(*message.retractedDate) + "); content not available");
  }
  if (message.replyToGUID) {
    const Message* target = byGUID.find(*message.replyToGUID);
    if (!target) {
      notes.emplace_back("In reply to a message that is not in this export");
    } else {
      const Message& answered = *target;
      // An event is quoted from its event text, any other message from its text. excerpt turns a
      // missing one into "[no text]".
      const std::string text = answered.kind.isEvent() ? excerpt(answered.kind.eventText) : excerpt(answered.text);
      notes.push_back("In reply to " +
                      options.senderName(answered.isFromMe, answered.senderHandle, NameMarking::isolated) + ", " +
                      date(answered.date) + ": \u201C" + DirectionControls::isolated(text) + "\u201D");
    }
  }
  if (hasSendingFailedNote(message)) {
    notes.push_back("Sending failed (error " + std::to_string(message.sendError) + ")");
  }
  if (message.deletedDate) {
    notes.push_back("Moved to Recently Deleted (" + date(*message.deletedDate) +
                    "); still there when the Messages folder was copied");
  }
  if (options.showReceipts) {
    if (message.isFromMe) {
      if (message.deliveredDate) notes.push_back("Delivered " + date(*message.deliveredDate));
      if (message.readDate) notes.push_back("Read " + date(*message.readDate));
    } else if (message.readDate) {
      notes.push_back("Marked as read " + date(*message.readDate));
    }
  }
  if (message.expressiveStyle) {
    notes.push_back("Sent with the \u201C" + DirectionControls::isolated(effectName(*message.expressiveStyle)) +
                    "\u201D effect");
  }
  return notes;
}

}  // namespace quorvel::pdf
