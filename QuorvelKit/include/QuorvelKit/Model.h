// The value types in which the Messages source hands what it reads to the rest
// of the system. Every type is a plain value: copied freely, never referring back
// to the database. Equality compares every stored field; std::hash combines every
// stored field in declaration order (MessageLoad excepted: it has neither).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// An absolute point in time: seconds since 2001-01-01 00:00:00 UTC.
using Instant = double;

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double kReferenceDateUnixOffset = 978307200.0;

// One row of the table `handle`, or a substitute made for a chat without known
// handles (then `rowID` is the negated chat ROWID and `service` is empty).
struct Handle {
  std::int64_t rowID = 0;
  std::string identifier;
  std::string service;

  bool operator==(const Handle&) const = default;
};

// One or more chat rows merged because they have the same participants (and,
// for groups, the same name). Identified by `id`.
struct Conversation {
  std::string id;
  std::vector<std::int64_t> chatRowIDs;
  std::vector<Handle> participants;
  std::optional<std::string> displayName;
  bool isGroup = false;
  int messageCount = 0;
  std::optional<Instant> firstMessageDate;
  std::optional<Instant> lastMessageDate;

  bool operator==(const Conversation&) const = default;
};

// Which tapback a reaction is. Raw values 2000 to 2006.
enum class ReactionKind : int {
  loved = 2000,
  liked = 2001,
  disliked = 2002,
  laughed = 2003,
  emphasized = 2004,
  questioned = 2005,
  emoji = 2006,
};

// Every case, in declaration order.
inline constexpr ReactionKind kAllReactionKinds[] = {
    ReactionKind::loved,      ReactionKind::liked,      ReactionKind::disliked, ReactionKind::laughed,
    ReactionKind::emphasized, ReactionKind::questioned, ReactionKind::emoji,
};

// The kind with this raw value; absent for anything outside 2000...2006.
std::optional<ReactionKind> reactionKind(std::int64_t rawValue);

// The word that names the reaction in the transcript and the spreadsheet
// ("Loved", "Liked", ..., "Reacted").
const char* label(ReactionKind kind);

// A tapback that stands on a message.
struct Reaction {
  ReactionKind kind = ReactionKind::loved;
  std::optional<std::string> emoji;
  std::optional<Handle> senderHandle;
  bool isFromMe = false;
  Instant date = 0;

  bool operator==(const Reaction&) const = default;
};

// The reasons an attachment's file is not copied: its stored location does not
// lead into the selected folder, or nothing readable is there.
inline constexpr const char* kAttachmentLocationNotRecognized =
    "File location not recognized in the selected Messages folder";
inline constexpr const char* kAttachmentFileNotReadable =
    "Original file is not available or readable in the selected Messages folder";

// One attachment row of a message.
struct Attachment {
  std::int64_t rowID = 0;
  // Absolute location of the file inside the selected Messages folder; absent
  // when the stored location cannot be placed there.
  std::optional<std::filesystem::path> fileURL;
  std::optional<std::string> transferName;
  std::optional<std::string> mimeType;
  std::optional<std::string> uti;
  std::int64_t totalBytes = 0;

  bool operator==(const Attachment&) const = default;

  // `transferName` when present (even empty), else the file name of `fileURL`,
  // else "Attachment " + rowID.
  std::string displayName() const;
  // Why the file cannot be read, asked of the file system at each call; absent
  // when a readable regular file exists at `fileURL`.
  std::optional<std::string> unavailabilityReason() const;
  bool isImage() const;
  bool isVideo() const;
};

// One earlier version of one part of an edited message, as the message's
// summary records it (the current text of each part is not among them).
struct EarlierVersion {
  // Index of the message part the version belongs to (0 for the first).
  int part = 0;
  // When the version was written.
  Instant date = 0;
  // Its text after the same clean-up as a message's text; never empty.
  std::string text;

  bool operator==(const EarlierVersion&) const = default;
};

// One row of the table `message` as the transcript shows it. Identified by `id`.
struct Message {
  // `event` carries the sentence describing a group event; `normal` carries
  // nothing (an absent text).
  struct Kind {
    std::optional<std::string> eventText;

    static Kind normal() { return {}; }
    static Kind event(std::string text) { return Kind{std::move(text)}; }
    bool isEvent() const { return eventText.has_value(); }
    bool operator==(const Kind&) const = default;
  };

  std::int64_t id = 0;
  std::string guid;
  Instant date = 0;
  bool isFromMe = false;
  std::optional<Handle> senderHandle;
  std::string service;
  std::optional<std::string> text;
  Kind kind;
  std::vector<Attachment> attachments;
  std::vector<Reaction> reactions;
  std::optional<Instant> editedDate;
  std::optional<Instant> retractedDate;
  bool isAudioMessage = false;
  // The GUID of the message this one answers inline (`thread_originator_guid`);
  // absent when the row answers none.
  std::optional<std::string> replyToGUID;
  // The row's `error`: not 0 when Messages recorded a failed send.
  std::int64_t sendError = 0;
  // When the message was delivered / marked as read; absent when not recorded.
  std::optional<Instant> deliveredDate;
  std::optional<Instant> readDate;
  // Every earlier version of every edited part, by part index, oldest first;
  // empty when the summary records none or cannot be read.
  std::vector<EarlierVersion> editHistory;
  // Indexes of the parts the sender unsent (withdrew).
  std::vector<std::int64_t> unsentParts;
  // When the owner moved the message to Recently Deleted; absent for a message
  // that is still in its conversation.
  std::optional<Instant> deletedDate;
  // The send effect's identifier (`expressive_send_style_id`), as stored.
  std::optional<std::string> expressiveStyle;

  bool operator==(const Message&) const = default;
};

// What loading one conversation yields. The two attachment counts are taken
// from the file system once, when the value is made.
struct MessageLoad {
  MessageLoad(std::vector<Message> messages, int skippedRows);

  std::vector<Message> messages;
  int skippedRows = 0;
  int attachmentCount = 0;
  int unavailableAttachmentCount = 0;
};

}  // namespace quorvel

template <>
struct std::hash<quorvel::Handle> {
  std::size_t operator()(const quorvel::Handle& value) const noexcept;
};
template <>
struct std::hash<quorvel::Conversation> {
  std::size_t operator()(const quorvel::Conversation& value) const noexcept;
};
template <>
struct std::hash<quorvel::Reaction> {
  std::size_t operator()(const quorvel::Reaction& value) const noexcept;
};
template <>
struct std::hash<quorvel::Attachment> {
  std::size_t operator()(const quorvel::Attachment& value) const noexcept;
};
template <>
struct std::hash<quorvel::EarlierVersion> {
  std::size_t operator()(const quorvel::EarlierVersion& value) const noexcept;
};
template <>
struct std::hash<quorvel::Message::Kind> {
  std::size_t operator()(const quorvel::Message::Kind& value) const noexcept;
};
template <>
struct std::hash<quorvel::Message> {
  std::size_t operator()(const quorvel::Message& value) const noexcept;
};
