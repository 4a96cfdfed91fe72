// Checking an export folder against its own verification.txt, as the person
// who receives an export would: every listed file is hashed again and its size
// compared, files the report does not list are named, SHA256SUMS is compared
// with the report, and a timestamp reply beside the report is checked.
//
// Only reads: nothing in the folder is changed. Files are reached without
// following symbolic links, and names in the report that would lead outside
// the folder are refused, so a doctored report cannot make it read elsewhere.
// The report and every listed file are each opened once, without waiting (a
// FIFO is not taken for a file), and what is hashed is what was read then.
// Stateless; may be called from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuorvelKit/Timestamp.h"

namespace quorvel::ExportBundle {

// verification.txt is absent, unreadable, cut short or not a report this
// system writes. what() says which, in words.
class VerificationReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One file the report lists, as found now.
struct FileCheck {
  // ok: same SHA-256 and size. changed: different content or size, or it is no
  // longer a readable regular file. missing: nothing at that name.
  enum class Status { ok, changed, missing };

  std::string file;  // the name as listed, relative to the export folder
  Status status = Status::ok;

  bool operator==(const FileCheck&) const = default;
};

// "ok", "changed" or "missing".
const char* statusName(FileCheck::Status status);

// What SHA256SUMS says beside verification.txt. absent: the report lists no
// SHA256SUMS (an export made before there was one). agrees: it holds exactly
// the report's files but itself, in order, with the report's digests.
// disagrees: anything else, or it cannot be read.
enum class ChecksumListStatus { absent, agrees, disagrees };

// "absent", "agrees" or "disagrees".
const char* statusName(ChecksumListStatus status);

struct Verification {
  std::filesystem::path folder;
  // Every listed file is ok, nothing is unlisted, every folder was read,
  // SHA256SUMS does not disagree and a timestamp reply, when there is one,
  // did not fail.
  bool ok = false;
  // SHA-256 of verification.txt as read for this check, lowercase hex.
  std::string reportSHA256;
  // The listed files in the report's order.
  std::vector<FileCheck> files;
  // Files and other non-folder items in the folder that the report does not
  // list (verification.txt, declaration.txt, verification.tsq and
  // verification.tsr at the top excepted), as relative names with "/",
  // sorted.
  std::vector<std::string> unlisted;
  // Folders in the folder whose contents cannot be listed or looked at (no
  // permission), so what they hold cannot be checked: relative names with
  // "/", sorted; "." for the export folder itself.
  std::vector<std::string> unreadable;
  ChecksumListStatus checksumList = ChecksumListStatus::absent;
  // The check of verification.tsr against the report's digest (and against
  // verification.tsq when that is there too); absent when there is no such
  // item. One that is no readable file fails.
  std::optional<Timestamp::ReplyCheck> timestamp;

  bool operator==(const Verification&) const = default;
};

// Checks the export folder against its verification.txt. With `tsaCA` (PEM
// certificates of the time-stamp authority's CA), a timestamp reply's
// signature and chain are checked too. Throws VerificationReportError when the
// folder or the report cannot be read, or the report is incomplete or damaged.
Verification verify(const std::filesystem::path& folder,
                    const std::optional<std::filesystem::path>& tsaCA = std::nullopt);

// One sentence saying what `verify` found: "Every file listed in
// verification.txt matches it (N files)." or the counts of changed, missing
// and unlisted files and of folders that cannot be read, and whether
// SHA256SUMS disagrees or the timestamp fails.
std::string describe(const Verification& verification);

// One sentence on a timestamp reply: the time it attests and whether its
// signature was checked, or why it fails.
std::string describe(const Timestamp::ReplyCheck& timestamp);

}  // namespace quorvel::ExportBundle
