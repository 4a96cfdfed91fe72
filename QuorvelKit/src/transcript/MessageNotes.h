// The note lines under a message that tell its history: edits and their
// earlier versions, unsends, the message it answers, a failed send, a move to
// Recently Deleted, delivery and read times, and the send effect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Formatting.h"
#include "QuorvelKit/Model.h"

namespace quorvel::pdf {

// The messages of an export by GUID, for naming the message a reply answers:
// a sorted list of pointers, a word a message. Refers into `messages`, which
// must outlive it.
class MessagesByGUID {
 public:
  explicit MessagesByGUID(const std::vector<Message>& messages);
  // The first message with `guid` in the export's order, or null.
  const Message* find(std::string_view guid) const;

 private:
  std::vector<const Message*> sorted_;  // by GUID; equal ones in the export's order
};

// Which notes a (non-event) message gets; the cover explains each kind that
// occurs.
inline bool hasReplyNote(const Message& m) { return m.replyToGUID.has_value(); }
inline bool hasEarlierVersionNote(const Message& m) { return !m.editHistory.empty(); }
inline bool hasSendingFailedNote(const Message& m) { return m.isFromMe && m.sendError != 0; }

// The history lines of `message`, in this order: "Edited by sender (…); final
// text shown", each "Earlier version (…): “…”", "Part of this message was
// unsent by sender (…)", "Unsent by sender (…); content not available", "In
// reply to …", "Sending failed (error N)", "Moved to Recently Deleted (…); …",
// the receipt lines when the options show them, and "Sent with the “…”
// effect". Dates in `shortFormat`; texts from the database isolated.
std::vector<std::string> historyNotes(const Message& message, const ExportOptions& options,
                                      const Formatting::DateFormatter& shortFormat, const MessagesByGUID& byGUID);

// The name of a send effect: the last dot-separated component of its
// identifier, written out for the known ones ("impact" is "Slam", …), and as
// stored otherwise.
std::string effectName(const std::string& identifier);

}  // namespace quorvel::pdf
