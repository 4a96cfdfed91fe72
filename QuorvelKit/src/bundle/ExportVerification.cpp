// Reading verification.txt back and checking the folder against it.
#include "QuorvelKit/ExportVerification.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "QuorvelKit/Declaration.h"
#include "QuorvelKit/Sha256Sums.h"
#include "support/FileDescriptor.h"
#include "support/RealPath.h"
#include "support/Sha256.h"

namespace quorvel::ExportBundle {

namespace fs = std::filesystem;

namespace {

constexpr const char* kReportName = "verification.txt";
// Far beyond the report of any real export (a line per file), and small
// enough to read at once.
constexpr std::uintmax_t kMaxReportBytes = 256ull * 1024 * 1024;
// SHA256SUMS holds a line per listed file, as the report does; a timestamp
// request or reply is a few kilobytes.
constexpr std::uintmax_t kMaxSumsBytes = kMaxReportBytes;
constexpr std::uintmax_t kMaxTimestampBytes = 1024 * 1024;
constexpr std::size_t kReadChunkBytes = 1024 * 1024;
constexpr std::string_view kTitle = "Quorvel verification report";
constexpr std::size_t kDigestLength = 64;
constexpr std::size_t kSizeColumn = 66;  // 0-based start of the size
constexpr std::size_t kSizeWidth = 11;

struct Listed {
  std::string name;
  std::string digest;
  std::uintmax_t size = 0;
};

[[noreturn]] void damaged(const std::string& why) {
  throw VerificationReportError("verification.txt is incomplete or damaged: " + why +
                                ". The export cannot be checked against it.");
}

std::string lineText(std::size_t index) { return "line " + std::to_string(index + 1); }

bool isHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A listed name must stay inside the folder: relative, with no empty, "." or
// ".." component.
bool staysInside(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part =
        std::string_view(name).substr(start, slash == std::string::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// "<digest>  <size padded to 11> <name>"
std::optional<Listed> parseRow(std::string_view line) {
  if (line.size() <= kSizeColumn || line.substr(kDigestLength, 2) != "  ") return std::nullopt;
  Listed row;
  row.digest = std::string(line.substr(0, kDigestLength));
  if (!isHex(row.digest)) return std::nullopt;
  std::size_t p = kSizeColumn;
  while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
  const std::size_t digits = p - kSizeColumn;
  if (digits == 0) return std::nullopt;
  const auto parsed = std::from_chars(line.data() + kSizeColumn, line.data() + p, row.size);
  if (parsed.ec != std::errc()) return std::nullopt;
  const std::size_t blanks = (digits < kSizeWidth ? kSizeWidth - digits : 0) + 1;
  if (line.substr(p, blanks) != std::string(blanks, ' ')) return std::nullopt;
  p += blanks;
  if (p >= line.size() || line[p] == ' ') return std::nullopt;
  row.name = std::string(line.substr(p));
  return row;
}

// The export folder, held open so that every name is looked up inside the
// folder that was checked. O_PATH: a folder that can be searched but not
// listed still yields its report.
detail::FileDescriptor openFolder(const fs::path& folder) {
  detail::FileDescriptor opened(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!opened) {
    throw VerificationReportError("The export folder " + folder.string() + " does not exist or is not a folder.");
  }
  return opened;
}

// A file in an open folder, opened without following a link and without
// waiting (a plain open of a FIFO would block), then confirmed by fstat to be
// a regular file.
struct OpenedFile {
  detail::FileDescriptor fd;
  struct stat info {};
  // 0 when opened; else ENOENT (nothing by that name), ELOOP (a link), EINVAL
  // (not a regular file) or why it cannot be opened.
  int error = 0;
};

OpenedFile openRegularFile(int folder, const char* name) {
  OpenedFile file{detail::FileDescriptor(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC))};
  if (!file.fd || ::fstat(file.fd.get(), &file.info) != 0) {
    file.error = errno;
  } else if (!S_ISREG(file.info.st_mode)) {
    file.error = EINVAL;
  }
  return file;
}

// Why a whole small file could not be had.
enum class ReadFailure { none, absent, notPlain, unreadable, tooLarge };

struct WholeFile {
  ReadFailure failure = ReadFailure::none;
  std::string bytes;
};

// A regular file of the folder read whole, from one descriptor, up to `limit`
// bytes (it may grow while it is read).
WholeFile readWhole(int folder, std::string_view name, std::uintmax_t limit) {
  const OpenedFile file = openRegularFile(folder, std::string(name).c_str());
  if (file.error != 0) {
    return {file.error == ENOENT                          ? ReadFailure::absent
            : file.error == ELOOP || file.error == EINVAL ? ReadFailure::notPlain
                                                          : ReadFailure::unreadable};
  }
  if (static_cast<std::uintmax_t>(file.info.st_size) > limit) return {ReadFailure::tooLarge};
  WholeFile whole;
  whole.bytes.reserve(static_cast<std::size_t>(file.info.st_size));
  std::vector<char> chunk(kReadChunkBytes);
  while (true) {
    const ssize_t count = ::read(file.fd.get(), chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return {ReadFailure::unreadable};
    if (count == 0) break;
    if (whole.bytes.size() + static_cast<std::size_t>(count) > limit) return {ReadFailure::tooLarge};
    whole.bytes.append(chunk.data(), static_cast<std::size_t>(count));
  }
  return whole;
}

struct Report {
  std::string text;
  std::string sha256;  // of exactly `text`
};

// Read once, from one descriptor: the digest given for the report is of the
// bytes that were parsed, whatever happens to the name meanwhile.
Report readReport(int folder, const fs::path& folderPath) {
  WholeFile file = readWhole(folder, kReportName, kMaxReportBytes);
  switch (file.failure) {
    case ReadFailure::none: break;
    case ReadFailure::absent:
      throw VerificationReportError("There is no verification.txt in " + folderPath.string() +
                                    ", so the export cannot be checked.");
    case ReadFailure::notPlain:
      throw VerificationReportError("verification.txt in " + folderPath.string() + " is not a plain file.");
    case ReadFailure::unreadable:
      throw VerificationReportError("verification.txt in " + folderPath.string() + " cannot be read.");
    case ReadFailure::tooLarge: damaged("it is far larger than any report this program writes");
  }
  Report report;
  report.text = std::move(file.bytes);
  detail::Sha256 digest;
  digest.add(report.text);
  report.sha256 = digest.finishHex();
  return report;
}

// SHA256SUMS against the report's rows: the text the writer makes from the
// rows before its own.
ChecksumListStatus checkSums(int folder, const std::vector<Listed>& rows) {
  const auto own =
      std::find_if(rows.begin(), rows.end(), [](const Listed& row) { return row.name == kSha256SumsName; });
  if (own == rows.end()) return ChecksumListStatus::absent;
  const WholeFile file = readWhole(folder, kSha256SumsName, kMaxSumsBytes);
  if (file.failure != ReadFailure::none) return ChecksumListStatus::disagrees;
  std::vector<FileDigest> expected;
  for (const Listed& row : rows) {
    if (&row != &*own) expected.push_back({row.name, row.digest});
  }
  try {
    return sha256SumsText(expected) == file.bytes ? ChecksumListStatus::agrees : ChecksumListStatus::disagrees;
  } catch (const UnlistableNameError&) {
    return ChecksumListStatus::disagrees;
  }
}

// verification.tsr against the report's digest, when there is such an item.
std::optional<Timestamp::ReplyCheck> checkTimestamp(int folder, const std::string& reportSHA256,
                                                    const std::optional<fs::path>& tsaCA) {
  const WholeFile reply = readWhole(folder, Timestamp::kReplyName, kMaxTimestampBytes);
  if (reply.failure == ReadFailure::absent) return std::nullopt;
  if (reply.failure != ReadFailure::none) {
    return Timestamp::ReplyCheck{Timestamp::ReplyCheck::Status::failed, std::nullopt,
                                 "verification.tsr is not a plain, readable file of a reply's size"};
  }
  const WholeFile request = readWhole(folder, Timestamp::kRequestName, kMaxTimestampBytes);
  return Timestamp::checkReply(reply.bytes, reportSHA256,
                               request.failure == ReadFailure::none ? std::optional(request.bytes) : std::nullopt,
                               tsaCA);
}

// What an export folder holds beside the files its report lists: the report,
// and what is made from it afterwards.
bool standsBesideTheReport(const std::string& relative) {
  return relative == kReportName || relative == kDeclarationName || relative == Timestamp::kRequestName ||
         relative == Timestamp::kReplyName;
}

std::vector<Listed> parseReport(const std::string& text) {
  if (text.empty()) damaged("it is empty");
  if (text.back() != '\n') damaged("its last line is cut short");
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  if (lines.front() != kTitle) damaged("it does not begin with \"" + std::string(kTitle) + "\"");
  const std::string header = "SHA-256" + std::string(59, ' ') + "Size" + std::string(8, ' ') + "File";
  const auto table = std::find(lines.begin(), lines.end(), header);
  if (table == lines.end()) damaged("it has no table of files");
  std::vector<Listed> rows;
  for (auto it = table + 1; it != lines.end(); ++it) {
    const std::size_t index = static_cast<std::size_t>(it - lines.begin());
    auto row = parseRow(*it);
    if (!row) damaged(lineText(index) + " is not a row of the table of files");
    if (!staysInside(row->name)) damaged(lineText(index) + " names a file outside the export folder");
    rows.push_back(std::move(*row));
  }
  return rows;
}

// Whether `name` reaches a regular file through folders only, never a link.
FileCheck::Status check(int folder, const Listed& listed) {
  const auto failed = [](int error) {
    return error == ENOENT ? FileCheck::Status::missing : FileCheck::Status::changed;
  };
  const std::vector<std::string_view> parts = detail::pathComponents(listed.name);
  detail::FileDescriptor inner;
  int at = folder;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    inner = detail::FileDescriptor(
        ::openat(at, std::string(parts[i]).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner) return failed(errno);
    at = inner.get();
  }
  const OpenedFile file = openRegularFile(at, std::string(parts.back()).c_str());
  if (file.error != 0) return failed(file.error);
  if (static_cast<std::uintmax_t>(file.info.st_size) != listed.size) return FileCheck::Status::changed;
  try {
    return detail::sha256HexOfDescriptor(file.fd.get(), listed.name) == listed.digest ? FileCheck::Status::ok
                                                                                      : FileCheck::Status::changed;
  } catch (const fs::filesystem_error&) {
    return FileCheck::Status::changed;
  }
}

struct Survey {
  std::vector<std::string> unlisted;
  std::vector<std::string> unreadable;
};

// A folder still to be listed, opened from its parent when its turn comes.
struct PendingFolder {
  std::shared_ptr<const detail::FileDescriptor> parent;  // null: the export folder
  std::string name;                                      // within the parent
  std::string relative;                                  // within the export folder; "" for itself
};

// The names in an open folder ("." and ".." left out); absent when it cannot
// be listed to its end.
std::optional<std::vector<std::string>> entryNames(int folder) {
  const int listing = ::dup(folder);
  if (listing < 0) return std::nullopt;
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listing), ::closedir);
  if (!entries) {
    ::close(listing);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(entries.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return std::nullopt;
  return names;
}

// Every item below the export folder, reached through real folders only: the
// non-folder items the report does not list, and the folders that cannot be
// read. Folders wait on a stack rather than in recursion, so a deep tree
// needs no deep calls; a waiting folder holds only its parent open, so the
// open descriptors are those of the path being walked.
Survey survey(int folder, const std::set<std::string>& listed) {
  Survey found;
  std::vector<PendingFolder> pending{{nullptr, ".", ""}};
  while (!pending.empty()) {
    PendingFolder next = std::move(pending.back());
    pending.pop_back();
    const auto opened = std::make_shared<const detail::FileDescriptor>(::openat(
        next.parent ? next.parent->get() : folder, next.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    next.parent.reset();
    const std::string shown = next.relative.empty() ? "." : next.relative;
    const auto names = *opened ? entryNames(opened->get()) : std::nullopt;
    if (!names) {
      found.unreadable.push_back(shown);
      continue;
    }
    bool readable = true;
    for (const std::string& name : *names) {
      const std::string relative = next.relative.empty() ? name : next.relative + "/" + name;
      struct stat info {};
      if (::fstatat(opened->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // Gone meanwhile is no finding; anything else hides what the item is.
        if (errno != ENOENT) readable = false;
      } else if (S_ISDIR(info.st_mode)) {
        pending.push_back({opened, name, relative});
      } else if (!standsBesideTheReport(relative) && !listed.count(relative)) {
        found.unlisted.push_back(relative);
      }
    }
    if (!readable) found.unreadable.push_back(shown);
  }
  std::sort(found.unlisted.begin(), found.unlisted.end());
  std::sort(found.unreadable.begin(), found.unreadable.end());
  return found;
}

std::string files(std::size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

}  // namespace

const char* statusName(ChecksumListStatus status) {
  switch (status) {
    case ChecksumListStatus::absent: return "absent";
    case ChecksumListStatus::agrees: return "agrees";
    case ChecksumListStatus::disagrees: return "disagrees";
  }
  return "";
}

const char* statusName(FileCheck::Status status) {
  switch (status) {
    case FileCheck::Status::ok: return "ok";
    case FileCheck::Status::changed: return "changed";
    case FileCheck::Status::missing: return "missing";
  }
  return "";
}

Verification verify(const fs::path& folder, const std::optional<fs::path>& tsaCA) {
  const detail::FileDescriptor opened = openFolder(folder);
  const Report report = readReport(opened.get(), folder);
  const std::vector<Listed> rows = parseReport(report.text);

  Verification verification;
  verification.folder = folder;
  verification.reportSHA256 = report.sha256;
  std::set<std::string> listed;
  for (const Listed& row : rows) {
    verification.files.push_back({row.name, check(opened.get(), row)});
    listed.insert(row.name);
  }
  Survey found = survey(opened.get(), listed);
  verification.unlisted = std::move(found.unlisted);
  verification.unreadable = std::move(found.unreadable);
  verification.checksumList = checkSums(opened.get(), rows);
  verification.timestamp = checkTimestamp(opened.get(), report.sha256, tsaCA);
  verification.ok =
      verification.unlisted.empty() && verification.unreadable.empty() &&
      verification.checksumList != ChecksumListStatus::disagrees &&
      (!verification.timestamp || verification.timestamp->status != Timestamp::ReplyCheck::Status::failed) &&
      std::all_of(verification.files.begin(), verification.files.end(),
                  [](const FileCheck& file) { return file.status == FileCheck::Status::ok; });
  return verification;
}

std::string describe(const Verification& verification) {
  if (verification.ok) {
    return "Every file listed in verification.txt matches it (" + files(verification.files.size()) + ").";
  }
  std::size_t changed = 0;
  std::size_t missing = 0;
  for (const FileCheck& file : verification.files) {
    if (file.status == FileCheck::Status::changed) ++changed;
    if (file.status == FileCheck::Status::missing) ++missing;
  }
  std::vector<std::string> findings;
  if (changed) findings.push_back(files(changed) + " changed");
  if (missing) findings.push_back(files(missing) + " missing");
  if (!verification.unlisted.empty()) {
    findings.push_back(files(verification.unlisted.size()) + " not listed in verification.txt");
  }
  if (const std::size_t count = verification.unreadable.size()) {
    findings.push_back(std::to_string(count) + (count == 1 ? " folder" : " folders") + " cannot be read");
  }
  if (verification.checksumList == ChecksumListStatus::disagrees) {
    findings.push_back("SHA256SUMS does not agree with it");
  }
  if (verification.timestamp && verification.timestamp->status == Timestamp::ReplyCheck::Status::failed) {
    findings.push_back("the timestamp in verification.tsr fails");
  }
  std::string sentence = "The export does not match verification.txt: ";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    sentence += (i == 0 ? "" : i + 1 == findings.size() ? " and " : ", ") + findings[i];
  }
  return sentence + ".";
}

std::string describe(const Timestamp::ReplyCheck& timestamp) {
  const std::string time = timestamp.time ? Timestamp::utcText(*timestamp.time) : "";
  switch (timestamp.status) {
    case Timestamp::ReplyCheck::Status::verified:
      return "verification.tsr attests that verification.txt existed at " + time +
             "; its signature and certificate chain were checked.";
    case Timestamp::ReplyCheck::Status::signatureNotChecked:
      return "verification.tsr states that verification.txt existed at " + time + "; signature not checked.";
    case Timestamp::ReplyCheck::Status::failed: break;
  }
  return "The timestamp in verification.tsr fails: " + timestamp.problem + ".";
}

}  // namespace quorvel::ExportBundle
