// Reading verification.txt back and checking the folder against it.
#include "QuorvelKit/ExportVerification.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "QuorvelKit/Hashing.h"

namespace quorvel::ExportBundle {

namespace fs = std::filesystem;

namespace {

constexpr const char* kReportName = "verification.txt";
// Far beyond the report of any real export (a line per file), and small
// enough to read at once.
constexpr std::uintmax_t kMaxReportBytes = 256ull * 1024 * 1024;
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

std::string readReport(const fs::path& folder) {
  std::error_code error;
  const fs::file_status folderStatus = fs::status(folder, error);
  if (!fs::is_directory(folderStatus)) {
    throw VerificationReportError("The export folder " + folder.string() + " does not exist or is not a folder.");
  }
  const fs::path report = folder / kReportName;
  const fs::file_status status = fs::symlink_status(report, error);
  if (!fs::exists(status)) {
    throw VerificationReportError("There is no verification.txt in " + folder.string() +
                                  ", so the export cannot be checked.");
  }
  if (!fs::is_regular_file(status)) {
    throw VerificationReportError("verification.txt in " + folder.string() + " is not a plain file.");
  }
  if (fs::file_size(report, error) > kMaxReportBytes) damaged("it is far larger than any report this program writes");
  std::ifstream input(report, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  if (!input.good() && !input.eof()) {
    throw VerificationReportError("verification.txt in " + folder.string() + " cannot be read.");
  }
  return text;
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
FileCheck::Status check(const fs::path& folder, const Listed& listed) {
  fs::path path = folder;
  std::error_code error;
  const fs::path relative(listed.name);
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    path /= *part;
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status)) return FileCheck::Status::missing;
    const bool last = std::next(part) == relative.end();
    if (last ? !fs::is_regular_file(status) : !fs::is_directory(status)) return FileCheck::Status::changed;
  }
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || size != listed.size) return FileCheck::Status::changed;
  try {
    return Hashing::sha256Hex(path) == listed.digest ? FileCheck::Status::ok : FileCheck::Status::changed;
  } catch (const fs::filesystem_error&) {
    return FileCheck::Status::changed;
  }
}

std::vector<std::string> unlistedItems(const fs::path& folder, const std::set<std::string>& listed) {
  std::vector<std::string> unlisted;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) continue;
    const std::string name = it->path().lexically_relative(folder).generic_string();
    if (name == kReportName || listed.count(name)) continue;
    unlisted.push_back(name);
  }
  std::sort(unlisted.begin(), unlisted.end());
  return unlisted;
}

std::string files(std::size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

}  // namespace

const char* statusName(FileCheck::Status status) {
  switch (status) {
    case FileCheck::Status::ok: return "ok";
    case FileCheck::Status::changed: return "changed";
    case FileCheck::Status::missing: return "missing";
  }
  return "";
}

Verification verify(const fs::path& folder) {
  const std::string text = readReport(folder);
  const std::vector<Listed> rows = parseReport(text);

  Verification verification;
  verification.folder = folder;
  verification.reportSHA256 = Hashing::sha256Hex(folder / kReportName);
  std::set<std::string> listed;
  for (const Listed& row : rows) {
    verification.files.push_back({row.name, check(folder, row)});
    listed.insert(row.name);
  }
  verification.unlisted = unlistedItems(folder, listed);
  verification.ok = verification.unlisted.empty() &&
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
  std::string sentence = "The export does not match verification.txt: ";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    sentence += (i == 0 ? "" : i + 1 == findings.size() ? " and " : ", ") + findings[i];
  }
  return sentence + ".";
}

}  // namespace quorvel::ExportBundle
