// Names of attachment copies: the Bates number of the message's page, the
// attachment's row id and its display name, shortened in the display name
// (keeping its extension) when the whole would pass the name limit.
#include "QuorvelKit/FileNames.h"

#include <algorithm>
#include <climits>

#include "filenames/FileNameRules.h"
#include "support/Unicode.h"

namespace quorvel::FileNames {

namespace {

using detail::byteCount;
using detail::kMaxNameBytes;
using detail::kMaxNameCharacters;
using detail::sanitizedCharacters;

// An extension longer than this is no extension but part of the name.
constexpr std::size_t kMaxExtensionCharacters = 16;

struct Room {
  std::size_t characters = 0;
  std::size_t bytes = 0;

  bool holds(std::size_t characterCount, std::size_t byteSize) const {
    return characterCount <= characters && byteSize <= bytes;
  }
};

std::string joined(const std::vector<std::string>& characters) {
  std::string text;
  for (const auto& character : characters) text += character;
  return text;
}

// The most a Bates number can take at the front of a copy's name in this
// export: page indexes run from 0 to at most INT_MAX, and the longer of those
// two numbers is the longest of all; "page" stands in where a message has no
// page. Shortening against this bound, not against the number of the page,
// makes the rest of the name the same on every page, so the transcript can
// print it before the pages are counted.
Room batesRoom(const ExportOptions& options) {
  Room room{4, 4};  // "page"
  for (const std::int64_t index : {std::int64_t{0}, std::int64_t{INT_MAX}}) {
    const auto characters = sanitizedCharacters(options.batesNumber(index));
    room.characters = std::max(room.characters, characters.size());
    room.bytes = std::max(room.bytes, byteCount(characters));
  }
  return room;
}

// What is left of the name limit behind the Bates number.
Room roomAfterBates(const ExportOptions& options) {
  const Room bates = batesRoom(options);
  return Room{kMaxNameCharacters - std::min(kMaxNameCharacters, bates.characters),
              kMaxNameBytes - std::min(kMaxNameBytes, bates.bytes)};
}

// The first characters of `characters[0, count)` that fit in `room`. A
// character longer than the whole room, which could never fit, is cut between
// its scalars to the bytes left.
std::string leadingFit(const std::vector<std::string_view>& characters, std::size_t count, Room room) {
  std::string text;
  std::size_t taken = 0;
  for (std::size_t i = 0; i < count; ++i, ++taken) {
    if (!room.holds(taken + 1, text.size() + characters[i].size())) {
      if (characters[i].size() > room.bytes && room.holds(taken + 1, text.size())) {
        text += detail::leadingScalars(characters[i], room.bytes - text.size());
      }
      break;
    }
    text += characters[i];
  }
  return text;
}

// The display-name part shortened to `room`: the start of its stem followed
// by its whole extension when something of the stem fits beside it, else just
// the start of the name.
std::string shortenedName(std::string_view name, Room room) {
  const std::vector<std::string_view> characters = detail::graphemes(name);
  const auto dot = std::find(characters.rbegin(), characters.rend(), std::string_view("."));
  if (dot != characters.rend()) {
    const auto extensionStart = static_cast<std::size_t>(characters.rend() - dot) - 1;
    const std::size_t extensionLength = characters.size() - extensionStart;
    std::size_t extensionBytes = 0;
    for (std::size_t i = extensionStart; i < characters.size(); ++i) extensionBytes += characters[i].size();
    if (extensionStart > 0 && extensionLength <= kMaxExtensionCharacters &&
        room.holds(extensionLength + 1, extensionBytes + 1)) {
      const Room stemRoom{room.characters - extensionLength, room.bytes - extensionBytes};
      std::string shortened = leadingFit(characters, extensionStart, stemRoom);
      if (!shortened.empty()) {
        for (std::size_t i = extensionStart; i < characters.size(); ++i) shortened += characters[i];
        return shortened;
      }
    }
  }
  return leadingFit(characters, characters.size(), room);
}

std::string idPart(const Attachment& attachment) {
  std::string part(1, '-');
  return part.append(std::to_string(attachment.rowID));
}

}  // namespace

std::string attachmentCopyNameEnding(const ExportOptions& options, const Attachment& attachment) {
  const std::string id = idPart(attachment);
  const std::vector<std::string> whole = sanitizedCharacters(id + "-" + attachment.displayName());
  const Room room = roomAfterBates(options);
  if (room.holds(whole.size(), byteCount(whole))) return joined(whole);
  // The row id and its "-" are plain ASCII, one character per byte; the
  // display name follows them and a second "-".
  if (!room.holds(id.size() + 2, id.size() + 2)) return id;
  const std::string name = joined(whole).substr(id.size() + 1);
  const std::string shortened = shortenedName(name, Room{room.characters - id.size() - 1, room.bytes - id.size() - 1});
  return shortened.empty() ? id : id + "-" + shortened;
}

std::string attachmentCopyName(const ExportOptions& options, std::optional<std::int64_t> pageIndex,
                               const Attachment& attachment) {
  const std::string bates = pageIndex ? options.batesNumber(*pageIndex) : std::string("page");
  return joined(sanitizedCharacters(bates)) + attachmentCopyNameEnding(options, attachment);
}

std::optional<std::string> batesPrefixRefusal(const ExportOptions& options, const std::vector<Message>& messages) {
  std::size_t longestID = 0;
  for (const auto& message : messages) {
    for (const auto& attachment : message.attachments) {
      if (attachment.fileURL) longestID = std::max(longestID, idPart(attachment).size());
    }
  }
  if (longestID == 0) return std::nullopt;
  const Room room = roomAfterBates(options);
  if (room.holds(longestID, longestID)) return std::nullopt;

  // The longest start of this prefix that would leave room for the number and
  // the longest row id.
  ExportOptions withoutPrefix = options;
  withoutPrefix.batesPrefix.clear();
  const Room numbers = batesRoom(withoutPrefix);
  const auto prefix = sanitizedCharacters(options.batesPrefix);
  std::size_t fitting = 0;
  std::size_t fittingBytes = 0;
  const auto fits = [&](std::size_t characters, std::size_t bytes) {
    return characters + numbers.characters + longestID <= kMaxNameCharacters &&
           bytes + numbers.bytes + longestID <= kMaxNameBytes;
  };
  if (!fits(0, 0)) {
    return "The Bates numbers are too long for the names of the attachment copies, which begin with the Bates "
           "number and the attachment\u2019s number.";
  }
  while (fitting < prefix.size() && fits(fitting + 1, fittingBytes + prefix[fitting].size())) {
    fittingBytes += prefix[fitting++].size();
  }
  return "The Bates prefix is too long for the names of the attachment copies, which begin with the Bates number "
         "and the attachment\u2019s number. Use a prefix of at most " +
         std::to_string(fitting) + (fitting == 1 ? " character." : " characters.");
}

}  // namespace quorvel::FileNames
