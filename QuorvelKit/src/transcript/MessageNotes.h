// The note lines under a message that tell its history: edits and their
// earlier versions, unsends, the message it answers, a failed send, a move to
// Recently Deleted, delivery and read times, and the send effect.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Formatting.h"
#include "QuorvelKit/Model.h"

namespace quorvel::pdf {

// The messages of an export by GUID (the first of equal GUIDs), for naming
// the message a reply answers. Refers into `messages`, which must outlive it.
std::unordered_map<std::string_view, const Message*> messagesByGUID(const std::vector<Message>& messages);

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
                                      const Formatting::DateFormatter& shortFormat,
                                      const std::unordered_map<std::string_view, const Message*>& byGUID);

// The name of a send effect: the last dot-separated component of its
// identifier, written out for the known ones ("impact" is "Slam", …), and as
// stored otherwise.
std::string effectName(const std::string& identifier);

}  // namespace quorvel::pdf
