// The text layer of the transcript PDF: every bubble line of every writing
// system comes back out of the readers a court or a clerk would search it
// with (poppler's pdftotext, default and raw, mupdf's mutool and pdf.js) as the
// message's own text, in logical order, spaces included; and each page reads
// from its header down.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "AlternatingMessages.h"
#include "QuorvelKit/PDFExporter.h"
#include "ShellCommands.h"
#include "TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The script that prints each page's text as pdf.js's text layer puts it
// together, and the pinned pdf.js beside it.
const fs::path kPdfJsFolder = fs::path(QUORVEL_SOURCE_DIR) / "tests" / "pdfjs";

bool havePdfJs() {
  return testing::haveTools("node") && fs::exists(kPdfJsFolder / "node_modules" / "pdfjs-dist" / "package.json");
}

// 2024-01-15 12:00:00 UTC as an instant.
constexpr Instant kJan15 = 1705320000.0 - kReferenceDateUnixOffset;

// The readers that take a line's text from its glyphs alone: mupdf 1.21 and
// pdf.js 4.8 read no /ActualText. poppler reads it, and so every row.
enum GlyphReader : unsigned { kNoGlyphReader = 0, kMutool = 1, kPdfJs = 2, kBothGlyphReaders = kMutool | kPdfJs };

// One message per writing system, each short enough for one bubble line, and
// the glyph readers that give it back: those where glyphs and characters
// match one to one or in ligatures their font maps know. Right-to-left and
// shaped runs, and emoji, drawn as pictures, only ActualText gives back;
// mupdf puts Hebrew, which has no joined forms, in order from its glyphs.
struct Script {
  std::string name;
  std::string text;
  unsigned glyphReaders;
};
const std::vector<Script> kScripts = {
    {"Latin with a ligature", "The office finally filed it", kBothGlyphReaders},
    {"Arabic", "مرحبا بالعالم", kNoGlyphReader},
    {"Hebrew", "שלום עולם", kMutool},
    // The space after a right-to-left run stays after it.
    {"Arabic inside English", "Meet at مرحبا بالعالم tomorrow", kNoGlyphReader},
    {"Hebrew inside English", "He said שלום עולם to me", kMutool},
    {"Japanese", "明日の会議は十時です", kBothGlyphReaders},
    {"Korean", "내일 회의는 열 시입니다", kBothGlyphReaders},
    {"Devanagari", "नमस्ते दुनिया", kNoGlyphReader},
    {"Thai", "สวัสดีชาวโลก", kBothGlyphReaders},
    {"Emoji after a word", "I’m back 🎉", kNoGlyphReader},
    {"Emoji before punctuation", "Weekend what soon what ❤️?", kNoGlyphReader},
    {"Emoji sequences", "Yes 👍🏽 from 🇫🇷 with 👨‍👩‍👧", kNoGlyphReader},
};

// The text with the direction marks some readers add (U+202A to U+202E,
// U+2066 to U+2069) taken out, and blanks at both ends trimmed.
std::string withoutDirectionMarks(std::string text) {
  for (const char* mark : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"}) {
    const std::string m(mark);
    for (auto at = text.find(m); at != std::string::npos; at = text.find(m, at)) text.erase(at, m.size());
  }
  const auto first = text.find_first_not_of(" \t\f\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\f\r") - first + 1);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) result.push_back(withoutDirectionMarks(line));
  return result;
}

// The transcript of `messages` with Alice, rendered in `timeZone` and
// written to `file`.
ExportResult renderTo(const std::vector<Message>& messages, const std::string& timeZone, const fs::path& file) {
  ExportOptions options;
  options.timeZone = timeZone;
  PDFExporter exporter(testing::withAlice(), messages, options,
                       SourceInfo(kJan15, std::string(64, 'a'), kJan15, "Examiner's computer", "tester"));
  exporter.clock = [] { return kJan15 + 86400; };
  const ExportResult result = exporter.renderOrThrow();
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(result.pdf.data()), static_cast<std::streamsize>(result.pdf.size()));
  return result;
}

class TextLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::haveTools("pdftotext mutool")) GTEST_SKIP() << "pdftotext or mutool is missing";
    std::vector<Message> messages;
    for (std::size_t i = 0; i < kScripts.size(); ++i) {
      messages.push_back(
          testing::alternatingMessage(static_cast<std::int64_t>(i + 1), kJan15 + 60.0 * i, kScripts[i].text));
    }
    file = dir / "transcript.pdf";
    ASSERT_FALSE(renderTo(messages, "America/New_York", file).pdf.empty());
  }

  testing::TempDir dir;
  fs::path file;
};

// The readers of the table, as commands that print page 2 of `file`; a
// glyph reader (kNoGlyphReader for one that honours /ActualText) is checked
// only on the rows it reads.
struct Reader {
  std::string name;
  std::string command;
  GlyphReader glyphReader;
};

void expectEachScriptAsALine(const Reader& reader) {
  const std::string output = testing::runCommand(reader.command);
  const std::vector<std::string> extracted = lines(output);
  for (const Script& script : kScripts) {
    if (reader.glyphReader != kNoGlyphReader && (script.glyphReaders & reader.glyphReader) == 0) continue;
    EXPECT_NE(std::find(extracted.begin(), extracted.end(), script.text), extracted.end())
        << reader.name << ", " << script.name << ": no line is \"" << script.text << "\"\n"
        << output;
  }
}

TEST_F(TextLayerTest, EveryReaderGivesEachLineInLogicalOrder) {
  const std::string page = " -f 2 -l 2 ";
  const std::vector<Reader> readers = {
      {"pdftotext", "pdftotext" + page + testing::quoted(file) + " -", kNoGlyphReader},
      {"pdftotext -raw", "pdftotext -raw" + page + testing::quoted(file) + " -", kNoGlyphReader},
      {"mutool", "mutool draw -q -F txt -o - " + testing::quoted(file) + " 2", kMutool},
  };
  for (const Reader& reader : readers) expectEachScriptAsALine(reader);
}

TEST_F(TextLayerTest, PdfJsGivesEachLineInLogicalOrder) {
  if (!havePdfJs()) GTEST_SKIP() << "node or the pdfjs-dist package (npm ci in tests/pdfjs) is missing";
  expectEachScriptAsALine(
      {"pdf.js", "node " + testing::quoted(kPdfJsFolder / "page-text.mjs") + " " + testing::quoted(file) + " 2",
       kPdfJs});
}

// Readers that follow the content stream give a page's header first, then
// its footer, then the conversation in order.
TEST_F(TextLayerTest, EachPageReadsFromItsHeader) {
  const std::vector<std::string> extracted =
      lines(testing::runCommand("pdftotext -raw -f 2 -l 2 " + testing::quoted(file) + " -"));
  ASSERT_GE(extracted.size(), 3u);
  EXPECT_EQ(extracted[0], "Conversation with +1 555-123-4567");
  EXPECT_EQ(extracted[1], "Page 2 of 2 QV000002");
  const auto first = std::find(extracted.begin(), extracted.end(), kScripts.front().text);
  const auto last = std::find(extracted.begin(), extracted.end(), kScripts.back().text);
  EXPECT_TRUE(first < last && last != extracted.end());
}

// The pages' contents are given their emoji text a run of pages at a time,
// the next run while the one before is written: each page, in runs well past
// two on any number of cores, keeps its own lines, emoji and all.
TEST(TextLayerPagesTest, EveryPageOfManyWithEmojiKeepsItsOwnLines) {
  if (!testing::haveTools("pdftotext")) GTEST_SKIP() << "pdftotext is missing";
  std::vector<Message> messages;
  for (int i = 0; i < 2400; ++i) {
    messages.push_back(testing::alternatingMessage(i + 1, kJan15 + 60.0 * i, "Line " + std::to_string(i + 1) + " 🎉"));
  }
  testing::TempDir dir;
  const fs::path file = dir / "transcript.pdf";
  const ExportResult result = renderTo(messages, "UTC", file);
  ASSERT_GT(result.pageCount, 160);
  // pdftotext ends each page with a form feed.
  const std::string output = testing::runCommand("pdftotext -raw " + testing::quoted(file) + " -");
  std::vector<std::vector<std::string>> pages;
  std::istringstream byPage(output);
  for (std::string page; std::getline(byPage, page, '\f');) pages.push_back(lines(page));
  ASSERT_GE(pages.size(), static_cast<std::size_t>(result.pageCount));
  // The index of the page a message's first item is on: its sender line, and
  // so its bubble there or on the next page.
  int missing = 0;
  for (const Message& message : messages) {
    const std::size_t page = static_cast<std::size_t>(result.pageForMessage.at(message.id));
    const auto reads = [&](std::size_t index) {
      return index < pages.size() &&
             std::find(pages[index].begin(), pages[index].end(), *message.text) != pages[index].end();
    };
    if (!reads(page) && !reads(page + 1) && ++missing <= 3) {
      ADD_FAILURE() << "page " << page + 1 << " does not read \"" << *message.text << "\"";
    }
  }
  EXPECT_EQ(missing, 0);
}

}  // namespace
}  // namespace quorvel
