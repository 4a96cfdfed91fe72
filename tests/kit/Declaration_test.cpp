// declaration.txt: the built-in template filled from an export's facts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ExpectThrow.h"
#include "QuorvelKit/Declaration.h"
#include "TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Each moment is written as Unix seconds less kReferenceDateUnixOffset; the WAL time falls 40
// seconds before the snapshot (1709738940 − 1709738900), and the database time falls before both.
constexpr Instant kSnapshot = 1709738940.0 - kReferenceDateUnixOffset;     // 2024-03-06 15:29:00 UTC
constexpr Instant kModified = 1709668800.0 - kReferenceDateUnixOffset;     // 2024-03-05 20:00:00 UTC
constexpr Instant kWALModified = 1709738900.0 - kReferenceDateUnixOffset;  // 2024-03-06 15:28:20 UTC
constexpr Instant kFrom = 1704088800.0 - kReferenceDateUnixOffset;         // 2024-01-01 00:00:00 CST
constexpr Instant kTo = 1709704799.0 - kReferenceDateUnixOffset;           // 2024-03-05 23:59:59 CST

// One fact set with each shown field filled: the golden test renders it whole, and the
// lacking-facts test starts from it and clears a few fields.
ExportBundle::DeclarationFacts fixtureFacts() {
  return ExportBundle::DeclarationFacts{
      .caseTitle = "Roe v. Roe, No. 24-FL-0012",
      .exhibitLabel = "Exhibit 7",
      .conversationTitle = "Conversation with Jane Roe (+1 555-123-4567)",
      .participants = {"Jane Roe (+1 555-123-4567)", "Me (+1 555-987-6543)"},
      .rangeStart = kFrom,
      .rangeEnd = kTo,
      .timeZone = "America/Chicago",
      .appVersion = "1.0",
      .source = SourceInfo(kSnapshot, std::string(64, 'a'), kModified, "Examiner-Laptop",
                           "Linux user examiner on Debian GNU/Linux 12 (bookworm)", "/evidence/Roe/Messages",
                           std::string(64, 'b'), kWALModified),
      .pageCount = 12,
      .firstBates = "QV000001",
      .lastBates = "QV000012",
      .messageCount = 148,
      .copiedAttachments = 9,
      .unavailableAttachments = 2,
      .recentlyDeletedShown = 3,
      .reportSHA256 = std::string(64, 'c'),
  };
}

TEST(DeclarationTest, FilledFromTheFixtureEqualsTheGoldenText) {
  const fs::path golden = fs::path(QUORVEL_SOURCE_DIR) / "tests/golden/declaration.txt";
  const std::string actual = ExportBundle::declarationText(fixtureFacts());
  // Only the exact value "1" rewrites the golden file and skips, so a rewrite run never also
  // reports a pass; unset or any other value compares.
  if (const char* update = std::getenv("QUORVEL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    // Binary mode keeps line endings byte for byte, as the byte-exact comparison below needs.
    std::ofstream(golden, std::ios::binary) << actual;
    GTEST_SKIP() << "rewrote " << golden;
  }
  EXPECT_EQ(actual, testing::readFile(golden));
}

// What the export does not know stays a blank or says so, never a stale or
// made-up value.
TEST(DeclarationTest, FactsTheExportLacks) {
  ExportBundle::DeclarationFacts facts = fixtureFacts();
  facts.caseTitle.clear();
  facts.rangeStart.reset();
  facts.rangeEnd.reset();
  facts.source.databaseModified.reset();
  facts.source.databaseWALSHA256.reset();
  // The WAL time stays set while its hash is cleared, so the check below shows that a WAL time
  // without a WAL hash reads "not applicable" rather than the time.
  facts.source.databaseWALModified = kWALModified;
  const std::string text = ExportBundle::declarationText(facts);
  EXPECT_NE(text.find("\nCase:    ______"), std::string::npos);
  EXPECT_NE(text.find("Date range:                       all messages of the conversation (no date range was "
                      "applied)\n"),
            std::string::npos);
  EXPECT_NE(text.find("chat.db last modified:            unknown\n"), std::string::npos);
  EXPECT_NE(text.find("chat.db-wal SHA-256:              none"), std::string::npos);
  EXPECT_NE(text.find("chat.db-wal last modified:        not applicable\n"), std::string::npos);
}

TEST(DeclarationTest, TheFillerFillsNamedFieldsAndRefusesOthers) {
  // Filling is one pass: a value holding "{{b}}" is put in as it stands, each occurrence of a
  // field is filled, and unused entries are ignored.
  EXPECT_EQ(ExportBundle::fillTemplate("{{a}} and {{b}}{{a}}.", {{"a", "{{b}}"}, {"b", "2"}, {"unused", "x"}}),
            "{{b}} and 2{{b}}.");
  EXPECT_EQ(ExportBundle::fillTemplate("no fields } {", {}), "no fields } {");
  // A field the map lacks, even one letter off, throws TemplateError whose message names the
  // field; an unclosed field throws too.
  EXPECT_THROW_MSG(ExportBundle::fillTemplate("Dear {{nmae}},", {{"name", "x"}}), ExportBundle::TemplateError,
                   ::testing::HasSubstr("{{nmae}}"));
  EXPECT_THROW(ExportBundle::fillTemplate("cut {{name", {{"name", "x"}}), ExportBundle::TemplateError);
}

}  // namespace
}  // namespace quorvel
