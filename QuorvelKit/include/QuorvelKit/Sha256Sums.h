// SHA256SUMS: the export's files and their digests in the layout of GNU
// coreutils' sha256sum (text mode), so that the receiving side can check every
// file with "sha256sum -c SHA256SUMS" or "shasum -a 256 -c SHA256SUMS" and no
// program of ours. Stateless; may be called from any thread.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::ExportBundle {

// The name of the checksum file in the export folder.
inline constexpr std::string_view kSha256SumsName = "SHA256SUMS";

// One file of an export and its SHA-256.
struct FileDigest {
  std::string name;    // relative to the export folder, with "/" separators
  std::string sha256;  // 64 lowercase hexadecimal characters

  bool operator==(const FileDigest&) const = default;
};

// A name SHA256SUMS cannot carry as it is: one holding "\", a line feed or a
// carriage return, which coreutils would escape and Perl's shasum cannot read
// back. what() names the file.
class UnlistableNameError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The text of SHA256SUMS: for each file in the given order, its digest, two
// blanks, its name and a line feed. Throws UnlistableNameError for the first
// name holding "\", LF or CR, returning nothing.
std::string sha256SumsText(const std::vector<FileDigest>& files);

}  // namespace quorvel::ExportBundle
