// Writing a conversation as RSMF 2.0 files, the short-message format that
// review platforms load: an RFC 5322 message whose one attachment, rsmf.zip,
// holds the manifest rsmf_manifest.json and byte-exact copies of the
// attachment files. The events follow the transcript's messages in order;
// each names the Bates number of its page, and the attachment files carry the
// names their copies have in the export folder. Stateless; may be called from
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "QuorvelKit/AttachmentCopies.h"
#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Model.h"

namespace quorvel::RSMF {

// How much one file may hold before the conversation is split into parts.
// The defaults are what review platforms advise: 10,000 events and
// 200,000,000 bytes of the .rsmf file as written.
struct Limits {
  std::size_t maxEvents = 10'000;
  std::int64_t maxBytes = 200'000'000;

  bool operator==(const Limits&) const = default;
};

// What write does besides the content.
struct Settings {
  Limits limits;
  // Whether a file already at a target path is replaced; otherwise the call
  // fails with EEXIST before anything is written.
  bool replaceExisting = false;
  // Called, when set, on the calling thread before each attachment file is
  // read into a zip and after each file is written, with the count of events whose
  // files are in place so far (never falling) and the count of all events; the
  // last call has done == total. What it throws leaves write as any failure
  // does, with nothing of the call left behind.
  std::function<void(std::size_t done, std::size_t total)> progress;
};

// Writes `messages` (the transcript's messages in order, as rendered into
// `result`) of `conversation` as one RSMF file at `file`, or, when they pass
// the limits, as parts FileNames::partFileName(NAME, k, n, ".rsmf") beside it (NAME = the stem of
// `file`, which is then not written). Every part is a valid file on its own,
// all share one X-RSMF-EventCollectionID, and an event whose attachments alone
// pass the byte limit gets a part of its own. Names, labels and Bates numbers
// come from `options`; the attachments' fates from `copies` (an attachment
// missing there counts as not recognized). The files of copied attachments
// are read from where they are (their AttachmentCopy::madeCopy when set),
// only inside source.messagesFolder when that is set, and streamed into the zip unchanged (stored, not compressed); an
// empty one is left out of the zip and named in its event. The same arguments always give the same bytes: the
// collection id and the MIME boundary are derived from the content.
//
// Returns the paths written, in part order. Throws
// std::filesystem::filesystem_error when a file cannot be read or written
// (an attachment file that changed or vanished since `copies` was made among
// them) or a target exists and settings.replaceExisting is false; nothing of
// the call is left then: each file is written under a temporary name beside
// its target and renamed into place when whole, and parts already in place
// are removed again.
std::vector<std::filesystem::path> write(const Conversation& conversation, const std::vector<Message>& messages,
                                         const ExportResult& result, const ExportOptions& options,
                                         const AttachmentCopies& copies, const SourceInfo& source,
                                         const std::filesystem::path& file, const Settings& settings = {});

}  // namespace quorvel::RSMF
