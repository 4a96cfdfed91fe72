/*
 * Writes one conversation as one or more RSMF files. First the messages are mapped to manifest
 * events and weighed, a wrapper is measured from conversation totals, and planParts cuts the
 * events into parts. Then, for each part, the events are mapped again against only that part's
 * messages. The manifest and attachment files are zipped into a scratch folder, and the zip is
 * streamed as base64 between the MIME head and tail into the final file. Files finished before a
 * failure are removed again.
 */
#include "QuorvelKit/RSMFWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "QuorvelKit/FileNames.h"
#include "rsmf/ContentUUID.h"
#include "rsmf/EventMapping.h"
#include "rsmf/MimeWrapper.h"
#include "rsmf/PartPlanning.h"
#include "rsmf/Participants.h"
#include "rsmf/RSMFInFolder.h"
#include "rsmf/ScratchFolder.h"
#include "rsmf/ZipWriting.h"
#include "support/ConfinedFile.h"
#include "support/FileWriting.h"

namespace quorvel::RSMF {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kManifestName = "rsmf_manifest.json";
constexpr std::string_view kZipName = "rsmf.zip";
// "=" and "_" are outside the base64 alphabet, so no base64 line can hold it.
constexpr std::string_view kBoundaryPrefix = "=_QuorvelRSMF_";
// What the note says of the headers' room, added to the measured wrapper.
constexpr std::size_t kWrapperSlack = 4096;

// Compact output; invalid UTF-8 in a string is replaced with U+FFFD instead of making dump throw.
std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// "iMessage", "SMS", or "iMessage/SMS" when the messages' services are both.
std::string platformOf(const std::vector<Message>& messages) {
  bool iMessage = false;
  bool sms = false;
  for (const Message& message : messages) {
    // Messages without a service do not count; when no message has one, the result is "iMessage".
    if (message.service.empty()) continue;
    (message.service.starts_with("iMessage") ? iMessage : sms) = true;
  }
  if (iMessage && sms) return "iMessage/SMS";
  return sms ? "SMS" : "iMessage";
}

// The manifest without its events, cut where they go.
struct ManifestFrame {
  std::string before;
  std::string after;
};

ManifestFrame manifestFrame(const Conversation& conversation, const std::vector<Message>& messages,
                            const ExportOptions& options, const detail::Participants& participants,
                            const std::string& collectionID) {
  Json members = Json::array();
  for (const std::string& id : participants.ids()) members.push_back(id);
  // One member or none makes a direct conversation unless it is marked as a group.
  const bool direct = !conversation.isGroup && conversation.participants.size() <= 1;
  Json manifest{{"version", "2.0.0"},
                {"eventcollectionid", collectionID},
                {"participants", participants.manifest()},
                {"conversations", Json::array({Json{{"id", conversation.id},
                                                    {"display", options.conversationTitle(conversation)},
                                                    {"platform", platformOf(messages)},
                                                    {"type", direct ? "direct" : "channel"},
                                                    {"participants", members},
                                                    {"custodian", participants.owner()}}})},
                {"events", Json::array()}};
  const std::string text = dumped(manifest);
  // The ordered JSON keeps "events" last, so the last "[]" in the text is its empty array. The cut
  // falls between the brackets: before ends in '[' and after begins with ']'.
  const std::size_t cut = text.rfind("[]") + 1;
  return {text.substr(0, cut), text.substr(cut)};
}

// What decides the collection id: the conversation, the messages and how the
// export numbers them.
std::string collectionContent(const Conversation& conversation, const std::vector<Message>& messages,
                              const ExportOptions& options) {
  // A change to the conversation id, the Bates numbering or any message's id or guid changes this
  // content.
  std::string content = "rsmf\n" + conversation.id + "\n" + options.batesPrefix + "\n" +
                        std::to_string(options.batesStart) + "\n" + std::to_string(options.batesDigits) + "\n";
  for (const Message& message : messages) content += std::to_string(message.id) + " " + message.guid + "\n";
  return content;
}

std::time_t unixTime(Instant instant) {
  // The zip's DOS dates begin in 1980.
  constexpr double kFirstDOSDate = 315532800.0;
  const double unix = instant + kReferenceDateUnixOffset;
  // A non-finite or pre-1980 time becomes 315532800, the first moment DOS dates can hold.
  return static_cast<std::time_t>(std::isfinite(unix) ? std::max(unix, kFirstDOSDate) : kFirstDOSDate);
}

std::string megabytes(std::int64_t bytes) {
  // Decimal megabytes: 1,500,000 bytes read "1 MB (rounded down)", and 2,000,000 read "2 MB".
  return std::to_string(bytes / 1'000'000) + (bytes % 1'000'000 != 0 ? " MB (rounded down)" : " MB");
}

std::string noteText(const std::string& title, const ExportOptions& options, std::size_t events,
                     std::size_t attachments, int part, int partCount, bool oversized, const Limits& limits) {
  std::string note = title + "\n\nThis file holds that conversation from Messages in the short message format " +
                     "RSMF 2.0, made by Quorvel " + options.appVersion + ". Review platforms read its attachment " +
                     std::string(kZipName) + ": " + std::string(kManifestName) + " describes " +
                     std::to_string(events) + (events == 1 ? " event" : " events") + ", and the zip holds " +
                     std::to_string(attachments) + (attachments == 1 ? " attachment file" : " attachment files") +
                     " named as in the export's attachments folder. Each event names its row id and the Bates "
                     "number of the transcript page that shows it.";
  if (partCount > 1) {
    note += "\n\nThis is part " + std::to_string(part) + " of " + std::to_string(partCount) +
            " of one event collection (X-RSMF-EventCollectionID).";
  }
  if (oversized) {
    note += "\n\nThis part holds one event alone: its attachments are larger than the " + megabytes(limits.maxBytes) +
            " one file should hold.";
  }
  return note + "\n";
}

[[noreturn]] void failExisting(const fs::path& target) {
  throw fs::filesystem_error("File exists", target, std::make_error_code(std::errc::file_exists));
}

}  // namespace

std::vector<fs::path> write(const Conversation& conversation, const std::vector<Message>& messages,
                            const ExportResult& result, const ExportOptions& options, const AttachmentCopies& copies,
                            const SourceInfo& source, const fs::path& file, const Settings& settings) {
  // The parent folder is opened once, and everything after goes through its descriptor.
  return detail::writeRSMFInto(detail::openFolder(file.parent_path()), file.filename().string(), conversation, messages,
                               result, options, copies, source, settings);
}

}  // namespace quorvel::RSMF

namespace quorvel::detail {

namespace fs = std::filesystem;

std::vector<fs::path> writeRSMFInto(const OpenFolder& folder, const std::string& fileName,
                                    const Conversation& conversation, const std::vector<Message>& messages,
                                    const ExportResult& result, const ExportOptions& options,
                                    const AttachmentCopies& copies, const SourceInfo& source,
                                    const RSMF::Settings& settings) {
  using namespace RSMF;
  const fs::path file = folder.path / fileName;
  const Limits& limits = settings.limits;
  // Checked first, so a bad limit fails before any file or folder is made.
  if (limits.maxEvents == 0 || limits.maxBytes <= 0) throw std::invalid_argument("RSMF limits must be positive");

  const detail::Participants participants(conversation, messages, options);
  const detail::EventMapper mapper(conversation, participants, options, result, copies);
  // The id is computed from collectionContent alone.
  const std::string collectionID = detail::contentUUID(collectionContent(conversation, messages, options));
  const ManifestFrame frame = manifestFrame(conversation, messages, options, participants, collectionID);
  const std::string title = options.conversationTitle(conversation);

  // Weighed with every reply's parent, the larger of the two texts an event
  // can have in a part.
  std::unordered_set<std::string> everyGUID;
  for (const Message& message : messages) everyGUID.insert(message.guid);
  std::vector<detail::EventWeight> weights;
  weights.reserve(messages.size());
  // Parts are not known yet at this point, so each event is weighed at its largest and the plan
  // stays within the limits whichever part a parent falls in.
  for (const Message& message : messages) {
    detail::MappedEvent mapped = mapper.map(message, everyGUID);
    weights.push_back({dumped(mapped.event).size(), std::move(mapped.files)});
  }
  // This head is built from whole-conversation totals, with dates present and the oversized
  // sentence included, and stands for every part's head; kWrapperSlack adds room on top of it.
  detail::WrapperFacts widest{.generator = "Quorvel " + options.appVersion,
                              .begin = Instant{0},
                              .end = Instant{0},
                              .eventCount = messages.size(),
                              .attachmentCount = messages.size(),
                              .participants = participants.displays(),
                              .collectionID = collectionID,
                              .boundary = std::string(kBoundaryPrefix) + collectionID,
                              .note = noteText(title, options, messages.size(), messages.size(), 1, 1, true, limits)};
  const std::size_t wrapperBytes =
      detail::wrapperHead(widest).size() + detail::wrapperTail(widest.boundary).size() + kWrapperSlack;
  const std::vector<detail::PartRange> parts =
      detail::planParts(weights, limits, frame.before.size() + frame.after.size(), wrapperBytes);

  const int partCount = static_cast<int>(parts.size());
  std::vector<std::string> names;
  // A single part keeps the requested name; several parts get part names built from its stem.
  if (partCount == 1) {
    names.push_back(file.filename().string());
  } else {
    for (int k = 1; k <= partCount; ++k)
      names.push_back(FileNames::partFileName(file.stem().string(), k, partCount, ".rsmf"));
  }
  if (!settings.replaceExisting) {
    // All names are checked before anything is written, so an existing file stops the export with
    // nothing made. AT_SYMLINK_NOFOLLOW makes a symbolic link at a name count as existing too.
    for (const std::string& name : names) {
      struct stat existing {};
      if (::fstatat(folder.descriptor.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        failExisting(folder.path / name);
      }
    }
  }

  // Made only after the checks; its destructor removes it, and anything left in it, however this
  // function ends.
  const detail::ScratchFolder scratch(folder, file.stem().string());
  const detail::FolderConfinement confinement(source.messagesFolder);
  const detail::ExistingItem existing =
      settings.replaceExisting ? detail::ExistingItem::replace : detail::ExistingItem::keep;
  // Progress is reported as events done out of all messages, and only when a callback is set.
  const auto report = [&](std::size_t done) {
    if (settings.progress) settings.progress(done, messages.size());
  };
  std::vector<fs::path> written;
  try {
    for (int k = 0; k < partCount; ++k) {
      const detail::PartRange& part = parts[static_cast<std::size_t>(k)];
      std::unordered_set<std::string> guids;
      // Events are mapped against this part's guids only, unlike the weighing above.
      for (std::size_t i = part.begin; i < part.end; ++i) guids.insert(messages[i].guid);

      std::string manifest = frame.before;
      std::vector<detail::ZipEntry> files;
      // The event each file first belongs to, for the progress.
      std::vector<std::size_t> fileEvents;
      std::unordered_set<std::string> fileNames;
      for (std::size_t i = part.begin; i < part.end; ++i) {
        detail::MappedEvent mapped = mapper.map(messages[i], guids);
        // Commas go only between events, matching the separator counted in the plan.
        if (i > part.begin) manifest += ',';
        manifest += dumped(mapped.event);
        for (detail::ZipEntry& entry : mapped.files) {
          // A file name already taken in this part is skipped, so the first event naming it owns
          // it and the zip holds no duplicate entries.
          if (fileNames.insert(entry.name).second) {
            files.push_back(std::move(entry));
            fileEvents.push_back(i);
          }
        }
      }
      manifest += frame.after;

      // An empty part, as planned when there are no events, dates its manifest with Instant{0},
      // which unixTime lifts to 1980.
      const Instant last = part.end > part.begin ? messages[part.end - 1].date : Instant{0};
      {
        detail::ZipWriting zip(scratch.folder().path / std::string(kZipName));
        zip.addText(std::string(kManifestName), std::move(manifest), unixTime(last));
        for (std::size_t f = 0; f < files.size(); ++f) {
          const detail::ZipEntry& entry = files[f];
          // The progress call fires as each file is opened for the archive, with the index of the
          // event that first named it.
          zip.addFile(entry.name, entry.source, entry.size, unixTime(entry.date), confinement,
                      [&report, event = fileEvents[f]] { report(event); });
        }
        zip.close();
      }
      const detail::FileDescriptor zipFile = detail::openFile(scratch.folder(), std::string(kZipName));

      // The boundary is derived from the collection id and the part's index, so each part of a
      // collection gets its own.
      detail::WrapperFacts facts{
          .generator = "Quorvel " + options.appVersion,
          .eventCount = part.end - part.begin,
          .attachmentCount = files.size(),
          .participants = participants.displays(),
          .collectionID = collectionID,
          .boundary = std::string(kBoundaryPrefix) + detail::contentUUID(collectionID + "/" + std::to_string(k)),
          .note =
              noteText(title, options, part.end - part.begin, files.size(), k + 1, partCount, part.oversized, limits)};
      // Without events, the date headers stay absent.
      if (part.end > part.begin) {
        facts.begin = messages[part.begin].date;
        facts.end = last;
      }
      const std::string head = detail::wrapperHead(facts);
      const std::string tail = detail::wrapperTail(facts.boundary);
      const std::string& name = names[static_cast<std::size_t>(k)];
      // The head, the base64 lines read from the open zip and the tail are written in this order;
      // the first non-zero errno stops the writing.
      detail::writeThroughTemporaryFile(folder, name, existing, [&](int fd) {
        if (const int error = detail::writeAll(fd, head)) return error;
        if (const int error = detail::writeBase64Lines(zipFile.get(), fd)) return error;
        return detail::writeAll(fd, tail);
      });
      // After the part is recorded, the scratch zip is unlinked. The next part's ZipWriting
      // creates the same name with ZIP_EXCL and would fail on an existing file.
      written.push_back(folder.path / name);
      ::unlinkat(scratch.folder().descriptor.get(), std::string(kZipName).c_str(), 0);
      // done is the index just past the part's last event, so the last part reports all messages.
      report(part.end);
    }
  } catch (...) {
    // Files of finished parts are unlinked by name in the folder before the error goes on; the
    // scratch folder goes with its destructor.
    for (const fs::path& path : written) ::unlinkat(folder.descriptor.get(), path.filename().c_str(), 0);
    throw;
  }
  return written;
}

}  // namespace quorvel::detail
