// One transcript message as one event of an RSMF manifest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvelKit/AttachmentCopies.h"
#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Formatting.h"
#include "QuorvelKit/Model.h"
#include "rsmf/Participants.h"

namespace quorvel::detail {

// A file that goes into the zip beside the manifest.
struct ZipEntry {
  std::string name;
  std::filesystem::path source;
  std::int64_t size = 0;
  // When the message it belongs to was sent; the entry's modification time.
  Instant date = 0;
};

// An event and the files it names.
struct MappedEvent {
  nlohmann::ordered_json event;
  std::vector<ZipEntry> files;
};

// Maps the messages of one conversation. One object per writing, used by one
// thread at a time.
class EventMapper {
 public:
  // Keeps references to every argument; they must outlive the mapper.
  EventMapper(const Conversation& conversation, const Participants& participants, const ExportOptions& options,
              const ExportResult& result, const AttachmentCopies& copies);

  // The event of `message`. Its "parent" is the reply target's GUID when
  // `guidsInFile` holds that GUID. Looks up the size of each copied
  // attachment's file; throws std::filesystem::filesystem_error when it
  // cannot.
  MappedEvent map(const Message& message, const std::unordered_set<std::string>& guidsInFile) const;

 private:
  const Conversation& conversation_;
  const Participants& participants_;
  const ExportOptions& options_;
  const ExportResult& result_;
  const AttachmentCopies& copies_;
  Formatting::DateFormatter local_;
};

// The kind of event a group event's sentence tells: "join" for someone added,
// "leave" for someone removed or leaving, "unknown" for anything else (a new
// name, a new photo, a notice).
std::string groupEventType(const std::string& sentence);

}  // namespace quorvel::detail
