#include "QuorvelKit/Sha256Sums.h"

namespace quorvel::ExportBundle {

std::string sha256SumsText(const std::vector<FileDigest>& files) {
  std::string text;
  for (const FileDigest& file : files) {
    // coreutils would mark such a line with a leading "\" and escape the name;
    // shasum takes that mark for part of the digest.
    if (file.name.find_first_of("\\\n\r") != std::string::npos) {
      throw UnlistableNameError("The file name \"" + file.name +
                                "\" holds a backslash or a line break, which SHA256SUMS cannot list as it is.");
    }
    text += file.sha256 + "  " + file.name + "\n";
  }
  return text;
}

}  // namespace quorvel::ExportBundle
