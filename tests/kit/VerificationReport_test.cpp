/*
 * Checks the text that ExportBundle::verificationReport builds from a list of exported files, an
 * ExportResult and the report facts. The fixture writes five small files into a temporary folder,
 * lists each under the name it should have in the report, and fills in a three-message
 * conversation shown in Chicago time. Each test builds the report through report(), sometimes
 * after changing the files, the source or the counts first. The first test compares the whole
 * output with a stored golden file, and the others check single lines.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "QuorvelKit/ExportBundle.h"
#include "TempDir.h"

namespace quorvel {
namespace {

// Instants count seconds from the reference date, so each Unix time is shifted by
// kReferenceDateUnixOffset. The snapshot is 60 seconds before the preparation time.
constexpr Instant kPrepared = 1709739000.0 - kReferenceDateUnixOffset;  // 2024-03-06 15:30:00 UTC
constexpr Instant kSnapshot = 1709738940.0 - kReferenceDateUnixOffset;  // 2024-03-06 15:29:00 UTC
constexpr Instant kModified = 1709668800.0 - kReferenceDateUnixOffset;  // 2024-03-05 20:00:00 UTC
constexpr Instant kSummer = 1721044800.0 - kReferenceDateUnixOffset;    // 2024-07-15 12:00:00 UTC

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is binary, so the CRLF line ends written below reach the disk unchanged.
  std::ofstream(path, std::ios::binary) << bytes;
}

class VerificationReportTest : public ::testing::Test {
 protected:
  VerificationReportTest() {
    const Handle jane{5, "+15551234567", "iMessage"};
    conversation_ = Conversation{"5551234567", {1}, {jane}, std::nullopt, false, 3, std::nullopt, std::nullopt};
    options_.timeZone = "America/Chicago";
    options_.contactNames = {{"5551234567", "Jane Roe"}};
    // These page, Bates and message counts go straight into the report, and the golden file
    // depends on them.
    result_.pageCount = 4;
    result_.firstBates = "QV000001";
    result_.lastBates = "QV000004";
    result_.messageCount = 3;

    // A non-ASCII character in the name checks that listed names pass through as UTF-8.
    write(dir_ / "Jane Roe — texts 2024-03-06.pdf", "%PDF-1.4 fixture\n");
    write(dir_ / "messages.csv", "page,date_utc\r\nQV000002,2024-03-05T14:07:09Z\r\n");
    write(dir_ / "attachments/QV000002-812-IMG_0012.jpeg", "jpeg bytes");
    // An empty attachment checks the zero-size line in the size-padding test.
    write(dir_ / "attachments/QV000003-813-empty.txt", "");
    write(dir_ / "attachments-missing.csv", "message_id,attachment_id,filename,reason\r\n");
    // Each entry pairs the name shown in the report with the path that is read and hashed.
    files_ = {{"Jane Roe — texts 2024-03-06.pdf", dir_ / "Jane Roe — texts 2024-03-06.pdf"},
              {"messages.csv", dir_ / "messages.csv"},
              {"attachments/QV000002-812-IMG_0012.jpeg", dir_ / "attachments/QV000002-812-IMG_0012.jpeg"},
              {"attachments/QV000003-813-empty.txt", dir_ / "attachments/QV000003-813-empty.txt"},
              {"attachments-missing.csv", dir_ / "attachments-missing.csv"}};
  }

  // `now` defaults to kPrepared so that the golden output stays fixed, and one test overrides it.
  std::string report(const SourceInfo& source, std::int64_t copied, std::int64_t unavailable, Instant now = kPrepared) {
    const ExportBundle::ReportFacts facts{.conversationTitle = options_.conversationTitle(conversation_),
                                          .options = options_,
                                          .source = source,
                                          .prepared = now,
                                          .copiedAttachments = copied,
                                          .unavailableAttachments = unavailable};
    return ExportBundle::verificationReport(files_, result_, facts);
  }

  SourceInfo source() const {
    return SourceInfo(kSnapshot, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", kModified,
                      "Examiner-Laptop", "Linux user examiner on Debian GNU/Linux 12 (bookworm)");
  }

  testing::TempDir dir_;
  Conversation conversation_;
  ExportOptions options_;
  ExportResult result_;
  std::vector<ExportBundle::ListedFile> files_;
};

TEST_F(VerificationReportTest, MatchesTheGoldenFileByteForByte) {
  // Any change to the report format breaks this comparison, so the golden file has to be updated
  // along with it.
  const std::string golden =
      testing::readFile(std::filesystem::path(QUORVEL_SOURCE_DIR) / "tests/golden/verification-report.txt");
  EXPECT_EQ(report(source(), 2, 1), golden);
}

TEST_F(VerificationReportTest, NoWarningLineWithoutMissingAttachments) {
  // This drops attachments-missing.csv, and the call below also passes zero unavailable
  // attachments.
  files_.pop_back();
  const std::string text = report(source(), 2, 0);
  EXPECT_NE(text.find("\nAttachment originals copied: 2\nAttachment originals unavailable: 0\n\nSHA-256 "),
            std::string::npos);
  EXPECT_EQ(text.find("WARNING"), std::string::npos);
  // The listed messages.csv has CRLF line ends, yet the report itself must end in a newline and
  // contain no CR anywhere.
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(VerificationReportTest, UnknownModificationDateAndSummerTime) {
  SourceInfo summer = source();
  summer.databaseModified = std::nullopt;
  summer.snapshotDate = kSummer;
  const std::string text = report(summer, 0, 3, kSummer);
  EXPECT_NE(text.find("\nDatabase modified: unknown\n"), std::string::npos);
  // kSummer is 12:00 UTC, and Chicago in daylight time is five hours behind, which gives 07:00
  // CDT.
  EXPECT_NE(text.find("\nSource snapshot:   2024-07-15 07:00:00 CDT\n"), std::string::npos);
  EXPECT_NE(text.find("\nPrepared:          2024-07-15 07:00:00 CDT with Quorvel 1.0\n"), std::string::npos);
  // When some attachments are unavailable, the warning follows the count directly, with no blank
  // line between them.
  EXPECT_NE(text.find("\nAttachment originals unavailable: 3\nWARNING: "), std::string::npos);
}

TEST_F(VerificationReportTest, SizesArePaddedToElevenColumns) {
  const std::string text = report(source(), 2, 1);
  // The 10 bytes of "jpeg bytes" fill 11 columns as "10" plus nine spaces, and one more space
  // separates the name.
  EXPECT_NE(text.find("  10          attachments/QV000002-812-IMG_0012.jpeg\n"), std::string::npos);
  // "0" is padded with ten spaces, and one separator space follows.
  EXPECT_NE(text.find("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  0           "
                      "attachments/QV000003-813-empty.txt\n"),
            std::string::npos);
}

TEST_F(VerificationReportTest, AVanishedFileFailsTheWholeReport) {
  std::filesystem::remove(dir_ / "messages.csv");
  // A file that cannot be read makes the whole call throw, so no partial text is returned.
  EXPECT_THROW(report(source(), 2, 1), std::filesystem::filesystem_error);
  // A folder listed in place of a file also throws.
  files_ = {{"folder", dir_ / "attachments"}};
  EXPECT_THROW(report(source(), 2, 1), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace quorvel
