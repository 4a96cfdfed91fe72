// The RSMF files of an export folder: what their zips hold against the
// folder's copies and messages.csv, where the report and SHA256SUMS list them,
// verify over them, and what a failing or stopped RSMF write leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MessagesFolderWriter.h"
#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/ExportVerification.h"
#include "QuorvelKit/Hashing.h"
#include "RSMFCheck.h"
#include "TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::readFile;
using testing::TempDir;

constexpr Instant kStart = 1705320000.0 - kReferenceDateUnixOffset;  // 2024-01-15 12:00 UTC
constexpr std::string_view kName = "Jane — texts";

// The names of the files below `root`, relative, with "/".
std::set<std::string> filesBelow(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) names.insert(fs::relative(entry.path(), root).generic_string());
  }
  return names;
}

// The names in the report's table, in order.
std::vector<std::string> reportRows(const fs::path& folder) {
  const std::string report = readFile(folder / "verification.txt");
  std::vector<std::string> names;
  const std::size_t table = report.find("\nSHA-256 ");
  std::size_t start = report.find('\n', table + 1) + 1;
  for (std::size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1) {
    names.push_back(report.substr(start + 78, end - start - 78));
  }
  return names;
}

class ExportRSMFTest : public ::testing::Test {
 protected:
  ExportRSMFTest() {
    options.timeZone = "America/New_York";
    options.writeRSMF = true;
  }

  fs::path original(const std::string& name, const std::string& bytes) {
    fixtures::MessagesFolderWriter::writeRaw(sources / name, bytes);
    return sources / name;
  }

  Message text(std::int64_t id, std::vector<Attachment> attachments = {}) {
    Message m{.id = id, .guid = "G" + std::to_string(id), .date = kStart + id * 60.0, .isFromMe = id % 2 == 0};
    if (!m.isFromMe) m.senderHandle = friendHandle;
    m.text = "message " + std::to_string(id);
    m.attachments = std::move(attachments);
    return m;
  }

  // Two messages with a photo, one with notes and a missing file, and plain ones.
  std::vector<Message> messagesWithFiles() {
    const fs::path photo = original("IMG_0012.jpeg", "\xFF\xD8 photo \xFF\xD9");
    const fs::path notes = original("notes.txt", std::string(5000, 'n'));
    return {text(1), text(2, {Attachment{.rowID = 812, .fileURL = photo, .transferName = "IMG_0012.jpeg"}}),
            text(3, {Attachment{.rowID = 813, .fileURL = notes, .transferName = "notes.txt"},
                     Attachment{.rowID = 814, .fileURL = sources / "gone.mov", .transferName = "gone.mov"}}),
            text(4)};
  }

  ExportBundle::Summary write(const std::vector<Message>& messages,
                              const ExportBundle::ProgressHandler& progress = {}) {
    return ExportBundle::write(conversation, messages, options, source, destination.path(), kName, progress);
  }

  const Handle friendHandle{1, "+15551234567", "iMessage"};
  Conversation conversation{.id = "+15551234567", .chatRowIDs = {1}, .participants = {friendHandle}};
  ExportOptions options;
  TempDir sources;
  TempDir destination;
  SourceInfo source{kStart,        std::string(64, 'a'), kStart, "Examiner-PC", "Linux user examiner on Debian",
                    sources.path()};
};

TEST_F(ExportRSMFTest, TheFileHoldsTheCopiesAndTheBatesNumbersOfTheExportAndIsListedBeforeTheSums) {
  const std::vector<Message> messages = messagesWithFiles();
  // An original that changes once copied does not reach the zip: it holds the copy.
  const fs::path notes = *messages[2].attachments[0].fileURL;
  const auto summary = write(messages, [&](const ExportBundle::WriteProgress& progress) {
    if (progress.stage == ExportBundle::WriteProgress::Stage::packaging && progress.done == 0) {
      fixtures::MessagesFolderWriter::writeRaw(notes, std::string(5000, 'X'));
    }
  });
  const fs::path folder = summary.folder;
  const std::string rsmfName = std::string(kName) + ".rsmf";
  EXPECT_EQ(summary.rsmfURLs, (std::vector<fs::path>{folder / rsmfName}));

  const json checked = testing::checkRSMF(summary.rsmfURLs);
  ASSERT_FALSE(checked.is_null());
  const json& file = checked["files"][0];

  // The zip holds exactly the export's copies, byte for byte, under their names.
  std::map<std::string, std::string> copies;
  for (const std::string& name : filesBelow(folder / "attachments")) {
    copies[name] = Hashing::sha256Hex(folder / "attachments" / name);
  }
  ASSERT_EQ(copies.size(), 2u);
  std::map<std::string, std::string> entries;
  for (const auto& [name, facts] : file["entries"].items()) {
    if (name != "rsmf_manifest.json") entries[name] = facts["sha256"];
  }
  EXPECT_EQ(entries, copies);
  EXPECT_EQ(file["headers"]["X-RSMF-AttachmentCount"], "2");

  // Each event names the Bates number messages.csv gives its message.
  const std::string index = readFile(folder / "messages.csv");
  std::vector<std::string> csvBates;
  for (std::size_t start = index.find("\r\n") + 2, end; (end = index.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    csvBates.push_back(index.substr(start, index.find(',', start) - start));
  }
  std::vector<std::string> eventBates;
  for (const json& event : file["manifest"]["events"]) {
    for (const json& field : event["custom"]) {
      if (field["name"] == "bates") eventBates.push_back(field["value"]);
    }
  }
  EXPECT_EQ(eventBates, csvBates);
  ASSERT_EQ(csvBates.size(), messages.size());

  // Listed after attachments-missing.csv and before SHA256SUMS, in both lists.
  const std::vector<std::string> rows = reportRows(folder);
  const std::vector<std::string> expected = {std::string(kName) + ".pdf",
                                             "messages.csv",
                                             "attachments/" + csvBates[1] + "-812-IMG_0012.jpeg",
                                             "attachments/" + csvBates[2] + "-813-notes.txt",
                                             "attachments-missing.csv",
                                             rsmfName,
                                             "SHA256SUMS"};
  EXPECT_EQ(rows, expected);
  EXPECT_NE(readFile(folder / "SHA256SUMS").find(Hashing::sha256Hex(folder / rsmfName) + "  " + rsmfName + "\n"),
            std::string::npos);
  const auto verification = ExportBundle::verify(folder);
  EXPECT_TRUE(verification.ok) << ExportBundle::describe(verification);
  EXPECT_EQ(verification.checksumList, ExportBundle::ChecksumListStatus::agrees);
}

TEST_F(ExportRSMFTest, AChangedByteOfTheRSMFFileIsReportedAsChanged) {
  const auto summary = write(messagesWithFiles());
  const fs::path rsmf = summary.rsmfURLs.at(0);
  std::string bytes = readFile(rsmf);
  bytes[bytes.size() / 2] ^= 0x01;
  fs::remove(rsmf);
  fixtures::MessagesFolderWriter::writeRaw(rsmf, bytes);

  const auto verification = ExportBundle::verify(summary.folder);
  EXPECT_FALSE(verification.ok);
  std::vector<std::string> changed;
  for (const auto& check : verification.files) {
    if (check.status != ExportBundle::FileCheck::Status::ok) changed.push_back(check.file);
  }
  EXPECT_EQ(changed, (std::vector<std::string>{rsmf.filename().string()}));
}

TEST_F(ExportRSMFTest, PartsAreListedInPartOrder) {
  // More events than one file may hold.
  std::vector<Message> messages;
  for (std::int64_t id = 1; id <= 10'001; ++id) messages.push_back(text(id));
  const auto summary = write(messages);
  const std::string stem(kName);
  const std::vector<std::string> parts = {stem + " (part 1 of 2).rsmf", stem + " (part 2 of 2).rsmf"};
  ASSERT_EQ(summary.rsmfURLs.size(), 2u);
  EXPECT_EQ(summary.rsmfURLs[0].filename(), parts[0]);
  EXPECT_EQ(summary.rsmfURLs[1].filename(), parts[1]);
  const std::vector<std::string> rows = reportRows(summary.folder);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()),
            (std::vector<std::string>{parts[0], parts[1], "SHA256SUMS"}));
}

TEST_F(ExportRSMFTest, OffWritesNoRSMFFile) {
  options.writeRSMF = false;
  const auto summary = write(messagesWithFiles());
  EXPECT_TRUE(summary.rsmfURLs.empty());
  for (const std::string& name : filesBelow(summary.folder)) EXPECT_FALSE(name.ends_with(".rsmf")) << name;
}

// A failing RSMF write, or a stop while it is written, fails the export as any
// failing step does: the files before it stay, none of the RSMF files and
// nothing of its scratch work, and no report.
TEST_F(ExportRSMFTest, AFailedOrStoppedRSMFWriteLeavesNoneOfItAndNoReport) {
  struct Stop {};
  using Stage = ExportBundle::WriteProgress::Stage;
  const struct {
    const char* name;
    bool stop;  // else the photo's copy changes under the writer
  } cases[] = {{"a copy changed after it was weighed", false}, {"a stop before a file is read", true}};
  for (const auto& c : cases) {
    const std::vector<Message> messages = messagesWithFiles();
    bool acted = false;
    const auto act = [&](const ExportBundle::WriteProgress& progress) {
      // The photo is the file of the second event.
      if (progress.stage != Stage::packaging || progress.done != 1 || acted) return;
      acted = true;
      if (c.stop) throw Stop{};
      for (const auto& copy : fs::directory_iterator(destination / kName / "attachments")) {
        if (copy.path().filename().string().find("-812-") == std::string::npos) continue;
        fs::remove(copy.path());
        fixtures::MessagesFolderWriter::writeRaw(copy.path(), "a longer picture than the one copied");
      }
    };
    if (c.stop) {
      EXPECT_THROW(write(messages, act), Stop) << c.name;
    } else {
      EXPECT_THROW(write(messages, act), fs::filesystem_error) << c.name;
    }
    const fs::path folder = destination / kName;
    const std::set<std::string> left = filesBelow(folder);
    EXPECT_EQ(left.size(), 5u) << c.name;  // the PDF, two copies and both CSV files
    for (const std::string& name : left) {
      EXPECT_TRUE(name.ends_with(".pdf") || name.ends_with(".csv") || name.starts_with("attachments/")) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4)
        << c.name;  // no scratch folder
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace quorvel
