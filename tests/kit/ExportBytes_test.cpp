// The exports of the demo conversations, byte for byte: with the clock and the
// snapshot facts fixed, every file of every export folder must keep the
// SHA-256 recorded in tests/golden/demo-export-digests.txt. A change of the
// code's shape must leave these bytes alone; a change meant to alter an
// exhibit updates the file (QUORVEL_UPDATE_GOLDEN=1 rewrites it) in the same
// commit, where the review sees it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/Hashing.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "ShellCommands.h"
#include "TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// 2025-02-03 16:45:00 UTC.
constexpr Instant kPrepared = 1738601100.0 - kReferenceDateUnixOffset;

SourceInfo fixedSource() {
  return SourceInfo(kPrepared - 90, std::string(64, 'c'), kPrepared - 86400, "Examiner-Workstation",
                    "Linux user examiner on Debian GNU/Linux 12 (bookworm)", QUORVEL_DEMO_FOLDER, std::string(64, 'd'));
}

struct Variant {
  const char* name;
  ExportOptions (*options)();
};

ExportOptions plainOptions() {
  ExportOptions options;
  options.timeZone = "America/Chicago";
  return options;
}

// Every setting away from its default, a split PDF, contact names and the
// RSMF file.
ExportOptions filledOptions() {
  ExportOptions options;
  options.caseTitle = "Roe v. Doe, No. 24-cv-0123";
  options.exhibitLabel = "Exhibit 7";
  options.ownerName = "Jordan Avery";
  options.ownerIdentifier = "+15551230000";
  options.batesPrefix = "DEF-";
  options.batesStart = 1200;
  options.timeZone = "Europe/London";
  options.paperSize = ExportOptions::PaperSize::a4;
  options.includeImages = false;
  options.rangeStart = kPrepared - 86400 * 900;
  options.rangeEnd = kPrepared;
  options.skippedRows = 2;
  options.maxPDFBytes = 60000;
  options.writeRSMF = true;
  options.contactNames = {{ExportOptions::contactKey("+15551234567"), "Maya Lin"}};
  return options;
}

constexpr Variant kVariants[] = {{"plain", plainOptions}, {"filled", filledOptions}};

// The digest of declaration.txt with the demo folder's path, which depends on
// where the sources are checked out, put as "<demo folder>".
std::string declarationDigest(const fs::path& file, const fs::path& scratch) {
  std::string text = testing::readFile(file);
  const std::string folder = QUORVEL_DEMO_FOLDER;
  for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
    text.replace(at, folder.size(), "<demo folder>");
  std::ofstream(scratch, std::ios::binary) << text;
  return Hashing::sha256Hex(scratch);
}

// "variant/conversation/relative path" → SHA-256, for every file written
// into `dir`, where the exports are left; `files` gets where each is.
std::map<std::string, std::string> exportDigests(const TempDir& dir, std::map<std::string, fs::path>& files) {
  const MessagesLibrary library(QUORVEL_DEMO_FOLDER);
  std::map<std::string, std::string> digests;
  for (const Variant& variant : kVariants) {
    int index = 0;
    for (const Conversation& conversation : library.conversations()) {
      const std::string label = std::string(variant.name) + "/" + std::to_string(++index);
      const fs::path into = dir / label;
      std::optional<ExportBundle::Summary> summary;
      try {
        summary = ExportBundle::write(conversation, library.messages(conversation), variant.options(), fixedSource(),
                                      into, "Export", {}, [] { return kPrepared; });
      } catch (const std::exception& error) {
        // Recorded in place of the files, so that a failure shows beside
        // every other export's digests.
        digests[label] = std::string("failed: ") + error.what();
        continue;
      }
      for (const auto& entry : fs::recursive_directory_iterator(summary->folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string file = label + "/" + fs::relative(entry.path(), summary->folder).generic_string();
        files[file] = entry.path();
        digests[file] = entry.path().filename() == "declaration.txt"
                            ? declarationDigest(entry.path(), dir / "declaration")
                            : Hashing::sha256Hex(entry.path());
      }
    }
  }
  return digests;
}

std::string digestText(const std::map<std::string, std::string>& digests) {
  std::string text;
  for (const auto& [file, digest] : digests) text += digest + "  " + file + "\n";
  return text;
}

TEST(ExportBytesTest, DemoExportsKeepTheirBytes) {
  const fs::path golden = fs::path(QUORVEL_SOURCE_DIR) / "tests/golden/demo-export-digests.txt";
  const TempDir dir;
  std::map<std::string, fs::path> files;
  const std::map<std::string, std::string> digests = exportDigests(dir, files);
  const std::string actual = digestText(digests);
  if (const char* update = std::getenv("QUORVEL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(golden, std::ios::binary) << actual;
    GTEST_SKIP() << "rewrote " << golden;
  }
  const std::string expected = testing::readFile(golden);
  EXPECT_EQ(actual, expected);
  if (actual == expected) return;
  // What each PDF that came out otherwise holds: its size and its fonts.
  for (const auto& [file, digest] : digests) {
    if (!file.ends_with(".pdf") || expected.find(digest + "  " + file + "\n") != std::string::npos) continue;
    const fs::path& written = files.at(file);
    ADD_FAILURE() << file << ": " << fs::file_size(written) << " bytes\n"
                  << testing::runCommand("pdffonts " + testing::quoted(written));
  }
}

}  // namespace
}  // namespace quorvel
