// Bookmarks of the transcript PDF and its division into files under a size
// limit, read back with qpdf and pdftotext as a court clerk's tools would.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "AlternatingMessages.h"
#include "QuorvelKit/FileNames.h"
#include "QuorvelKit/PDFExporter.h"
#include "QuorvelKit/PDFParts.h"
#include "ShellCommands.h"
#include "TempDir.h"
#include "TestImages.h"
#include "transcript/Pagination.h"
#include "transcript/TranscriptItems.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::quoted;
using testing::runCommand;
using testing::TempDir;

// 2024-09-30 16:00:00 UTC (noon in New York) as an instant.
constexpr Instant kSep30 = 1727712000.0 - kReferenceDateUnixOffset;

bool haveTools() { return testing::haveTools("qpdf pdftotext"); }

fs::path save(const TempDir& dir, const std::vector<std::uint8_t>& bytes, const std::string& name) {
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return dir / name;
}

json outlines(const fs::path& file) {
  return json::parse(runCommand("qpdf --json --json-key=outlines " + quoted(file)))["outlines"];
}

std::vector<std::string> pageTexts(const fs::path& file, int pageCount) {
  std::vector<std::string> texts;
  for (int page = 1; page <= pageCount; ++page) {
    texts.push_back(runCommand("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                               quoted(file) + " -"));
  }
  return texts;
}

bool checksClean(const fs::path& file) {
  return runCommand("qpdf --check " + quoted(file)).find("No syntax or stream encoding errors") != std::string::npos;
}

Message message(std::int64_t id, Instant date, std::string text) {
  return testing::alternatingMessage(id, date, std::move(text));
}

PDFExporter exporter(std::vector<Message> messages) {
  ExportOptions options;
  options.timeZone = "America/New_York";
  PDFExporter made(testing::withAlice(), std::move(messages), options,
                   SourceInfo(kSep30, std::string(64, 'a'), kSep30, "Examiner's computer", "tester"));
  made.clock = [] { return kSep30 + 86400 * 40; };
  return made;
}

// September 30 with `count` messages, October 1 and 2 with two each.
std::vector<Message> twoMonths(int count) {
  std::vector<Message> messages;
  for (int i = 0; i < count; ++i)
    messages.push_back(message(i + 1, kSep30 + i * 60, "September message " + std::to_string(i + 1)));
  for (int day = 1; day <= 2; ++day) {
    for (int i = 0; i < 2; ++i) {
      messages.push_back(message(1000 + day * 10 + i, kSep30 + day * 86400 + i * 60, "October message"));
    }
  }
  return messages;
}

TEST(PDFBookmarksTest, MonthsHoldTheirDaysAndPointAtTheDayHeaders) {
  if (!haveTools()) GTEST_SKIP() << "PDF tools are not installed";
  // Grow September 30 until the header of October 1, the first day of the
  // second month, is the first item of a page: the bookmark must then point at the top of that new page.
  std::optional<PDFExporter> found;
  int headerPage = 0;
  double headerY = 0;
  for (int count = 10; count < 200 && !found; ++count) {
    PDFExporter candidate = exporter(twoMonths(count));
    const auto pages = pdf::paginate(pdf::PageGeometry(candidate.options.paperSize), pdf::buildItems(candidate).items);
    if (pages.size() < 2) continue;
    for (std::size_t j = 1; j < pages.size(); ++j) {
      if (!pages[j].empty() && pages[j].front().item.kind.kind == pdf::ItemKind::dayHeader &&
          pages[j].front().item.day == kSep30 + 86400) {
        found = candidate;
        headerPage = static_cast<int>(j) + 1;
        headerY = pages[j].front().y;
      }
    }
  }
  ASSERT_TRUE(found) << "no length of September 30 put October's header at the top of a page";

  const ExportResult result = found->render();
  TempDir dir;
  const fs::path file = save(dir, result.pdf, "transcript.pdf");
  EXPECT_TRUE(checksClean(file));
  const json tree = outlines(file);
  ASSERT_EQ(tree.size(), 3u) << tree.dump(1);
  EXPECT_EQ(tree[0]["title"], "Cover");
  EXPECT_EQ(tree[0]["destpageposfrom1"], 1);
  EXPECT_EQ(tree[1]["title"], "September 2024");
  EXPECT_EQ(tree[1]["destpageposfrom1"], 2);
  EXPECT_FALSE(tree[1]["open"]);
  ASSERT_EQ(tree[1]["kids"].size(), 1u);
  EXPECT_EQ(tree[1]["kids"][0]["title"], "Monday, September 30, 2024");
  EXPECT_EQ(tree[2]["title"], "October 2024");
  EXPECT_FALSE(tree[2]["open"]);
  EXPECT_EQ(tree[2]["destpageposfrom1"], headerPage + 1);
  ASSERT_EQ(tree[2]["kids"].size(), 2u);
  EXPECT_EQ(tree[2]["kids"][0]["title"], "Tuesday, October 1, 2024");
  EXPECT_EQ(tree[2]["kids"][0]["destpageposfrom1"], headerPage + 1);
  EXPECT_EQ(tree[2]["kids"][1]["title"], "Wednesday, October 2, 2024");
  // The target is the header's own place: its top edge, counted from the
  // bottom of the page as PDF does.
  EXPECT_NEAR(tree[2]["kids"][0]["dest"][3].get<double>(), 792 - headerY, 0.01);
  EXPECT_EQ(tree[2]["dest"], tree[2]["kids"][0]["dest"]);

  // The document opens on its bookmarks, and the same input gives the same bytes.
  const json objects = json::parse(runCommand("qpdf --json --json-key=qpdf " + quoted(file)))["qpdf"][1];
  const std::string root = objects["trailer"]["value"]["/Root"];
  EXPECT_EQ(objects["obj:" + root]["value"]["/PageMode"], "/UseOutlines");
  EXPECT_TRUE(objects["trailer"]["value"].contains("/ID"));
  EXPECT_EQ(found->render().pdf, result.pdf);
}

TEST(PDFBookmarksTest, DaysFollowTheExportTimeZone) {
  if (!haveTools()) GTEST_SKIP() << "PDF tools are not installed";
  // 03:30 UTC on October 1 is still September 30 in New York.
  PDFExporter late = exporter({message(1, kSep30 + 11.5 * 3600, "late evening")});
  TempDir dir;
  const json tree = outlines(save(dir, late.render().pdf, "late.pdf"));
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[1]["title"], "September 2024");
  EXPECT_EQ(tree[1]["kids"][0]["title"], "Monday, September 30, 2024");
}

class PDFSplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTools()) GTEST_SKIP() << "PDF tools are not installed";
    // A photo a day over several pages, in two months.
    std::vector<Message> messages;
    for (int i = 0; i < 8; ++i) {
      const fs::path photo = pictures / ("photo" + std::to_string(i) + ".jpg");
      testing::writeImage(photo, 900, 700, "jpeg");
      Message withPhoto = message(i + 1, kSep30 + (i - 2) * 86400.0, "Photo " + std::to_string(i + 1));
      withPhoto.attachments = {Attachment{100 + i, photo, photo.filename().string(), "image/jpeg", "public.jpeg", 1}};
      messages.push_back(std::move(withPhoto));
    }
    made.emplace(exporter(std::move(messages)));
    whole = made->render();
    ASSERT_GT(whole.pageCount, 3);
  }

  TempDir pictures;
  TempDir dir;
  std::optional<PDFExporter> made;
  ExportResult whole;
};

TEST_F(PDFSplitTest, PartsStayWithinTheLimitAndKeepEveryPageAndBookmark) {
  const std::int64_t limit = static_cast<std::int64_t>(whole.pdf.size()) / 2;
  const std::vector<PDFPart> parts = PDFParts::split(whole, made->options, limit);
  ASSERT_GE(parts.size(), 2u);

  const fs::path wholeFile = save(dir, whole.pdf, "whole.pdf");
  const std::vector<std::string> wholeTexts = pageTexts(wholeFile, whole.pageCount);
  std::vector<std::string> joined;
  std::vector<std::string> dayTitles;
  int nextPage = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const PDFPart& part = parts[k];
    SCOPED_TRACE("part " + std::to_string(k + 1));
    EXPECT_LE(static_cast<std::int64_t>(part.pdf.size()), limit);
    EXPECT_EQ(part.firstPage, nextPage);  // no page left out or repeated
    EXPECT_EQ(part.firstBates, made->options.batesNumber(part.firstPage));
    EXPECT_EQ(part.lastBates, made->options.batesNumber(part.firstPage + part.pageCount - 1));
    nextPage += part.pageCount;
    const fs::path file = save(dir, part.pdf, "part" + std::to_string(k + 1) + ".pdf");
    EXPECT_TRUE(checksClean(file));
    for (const std::string& text : pageTexts(file, part.pageCount)) joined.push_back(text);
    const std::string title = made->options.conversationTitle(made->conversation) + " (part " + std::to_string(k + 1) +
                              " of " + std::to_string(parts.size()) + ")";
    EXPECT_NE(runCommand("pdfinfo " + quoted(file)).find("Title:           " + title + "\n"), std::string::npos);
    const json tree = outlines(file);
    EXPECT_EQ(!tree.empty() && tree[0]["title"] == "Cover", k == 0);
    for (const json& entry : tree) {
      for (const json& day : entry["kids"]) {
        dayTitles.push_back(day["title"]);
        EXPECT_GE(day["destpageposfrom1"].get<int>(), 1);
        EXPECT_LE(day["destpageposfrom1"].get<int>(), part.pageCount);
      }
    }
    // A month continued from the part before points at its first day here.
    if (!tree.empty() && tree[0]["title"] != "Cover") {
      ASSERT_FALSE(tree[0]["kids"].empty());
      EXPECT_EQ(tree[0]["dest"], tree[0]["kids"][0]["dest"]);
    }
  }
  EXPECT_EQ(nextPage, whole.pageCount);
  EXPECT_EQ(joined, wholeTexts);  // "Page i of N" and Bates numbers included

  std::vector<std::string> wholeDays;
  for (const json& entry : outlines(wholeFile)) {
    for (const json& day : entry["kids"]) wholeDays.push_back(day["title"]);
  }
  EXPECT_EQ(dayTitles, wholeDays);
  // As few parts as the limit allows: no two neighbours would fit together.
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    EXPECT_GT(parts[k].pdf.size() + parts[k + 1].pdf.size(), static_cast<std::size_t>(limit) / 2);
  }
  EXPECT_EQ(PDFParts::split(whole, made->options, limit), parts);  // same input, same bytes
}

TEST_F(PDFSplitTest, APDFWithinTheLimitIsLeftWhole) {
  const auto parts = PDFParts::split(whole, made->options, static_cast<std::int64_t>(whole.pdf.size()));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].pdf, whole.pdf);
  EXPECT_EQ(parts[0].pageCount, whole.pageCount);
  EXPECT_EQ(parts[0].lastBates, whole.lastBates);
}

// The renderer's file carries the structure tree, which a rewriting leaves
// out: when only the rewriting fits, it is the one file, under the whole's
// title, and never the larger original.
TEST_F(PDFSplitTest, APDFWhoseRewritingAloneFitsIsOneFileWithinTheLimit) {
  const std::int64_t limit = static_cast<std::int64_t>(whole.pdf.size()) - 1;
  const auto parts = PDFParts::split(whole, made->options, limit);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_LE(static_cast<std::int64_t>(parts[0].pdf.size()), limit);
  EXPECT_EQ(parts[0].pageCount, whole.pageCount);
  EXPECT_EQ(parts[0].lastBates, whole.lastBates);
  const fs::path file = save(dir, parts[0].pdf, "rewritten.pdf");
  EXPECT_TRUE(checksClean(file));
  const std::string title = made->options.conversationTitle(made->conversation);
  EXPECT_NE(runCommand("pdfinfo " + quoted(file)).find("Title:           " + title + "\n"), std::string::npos);
  EXPECT_EQ(pageTexts(file, whole.pageCount), pageTexts(save(dir, whole.pdf, "whole.pdf"), whole.pageCount));
}

// Whether page `index` (0 is the cover) of the file shows a picture larger
// than an emoji, as pdfimages lists them.
bool showsPhoto(const fs::path& file, int index) {
  const std::string page = std::to_string(index + 1);
  std::istringstream list(runCommand("pdfimages -list -f " + page + " -l " + page + " " + quoted(file)));
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string pageNumber, number, type;
    int width = 0, height = 0;
    if (fields >> pageNumber >> number >> type >> width >> height && type == "image" && std::max(width, height) > 64)
      return true;
  }
  return false;
}

TEST_F(PDFSplitTest, APageLargerThanTheLimitIsNamedWithItsSizeAndWhatMakesItLarge) {
  const fs::path wholeFile = save(dir, whole.pdf, "whole.pdf");
  // Raise the limit past each refused page in turn, until pages of both kinds
  // were refused: those with a photo name the photos, the others the fonts.
  std::int64_t limit = 20'000;
  bool sawPhotoPage = false;
  bool sawTextPage = false;
  for (int attempt = 0; attempt < whole.pageCount && !(sawPhotoPage && sawTextPage); ++attempt) {
    try {
      PDFParts::split(whole, made->options, limit);
      break;
    } catch (const PageTooLargeError& error) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      EXPECT_EQ(error.limitBytes, limit);
      EXPECT_GT(error.pageBytes, limit);
      const std::string text = error.what();
      const std::string page = std::to_string(error.pageIndex + 1);
      EXPECT_EQ(text.rfind("Page " + page + " (" + made->options.batesNumber(error.pageIndex) + ") takes ", 0), 0u)
          << text;
      EXPECT_NE(text.find("the limit of " + PDFParts::megabytes(limit) + " ("), std::string::npos) << text;
      if (limit == 20'000) {
        EXPECT_NE(text.find("the limit of 0.02 MB (20,000 bytes)"), std::string::npos) << text;
      }
      const bool photo = showsPhoto(wholeFile, error.pageIndex);
      EXPECT_EQ(error.holdsPhoto, photo) << text;
      const std::string reason =
          photo ? " bytes) for each file, so it cannot be filed. Turn off photos, or choose a larger limit."
                : " bytes) for each file, because of the fonts it needs for the writing systems on it. Choose a "
                  "larger limit.";
      EXPECT_TRUE(text.ends_with(reason)) << text;
      (photo ? sawPhotoPage : sawTextPage) = true;
      limit = error.pageBytes;
    }
  }
  EXPECT_TRUE(sawPhotoPage);
  EXPECT_TRUE(sawTextPage);
  EXPECT_THROW(PDFParts::split(whole, made->options, 0), std::invalid_argument);
  ExportResult broken = whole;
  broken.pdf.resize(100);
  EXPECT_THROW(PDFParts::split(broken, made->options, 50), std::runtime_error);
}

TEST(PDFPartsNamingTest, FileNamesStayWithin255Bytes) {
  const std::string longName(300, 'a');
  struct Case {
    std::string name;
    int part;
    int count;
    std::string expected;
  };
  std::string e = "e\xCC\x81";  // e with a combining acute: one character, three bytes
  std::string manyAccents;
  for (int i = 0; i < 100; ++i) manyAccents += e;
  const std::vector<Case> cases = {
      {"Jane — texts 2024-01-15", 1, 3, "Jane — texts 2024-01-15 (part 1 of 3).pdf"},
      {"Jane", 12, 12, "Jane (part 12 of 12).pdf"},
      {longName, 1, 2, std::string(255 - 18, 'a') + " (part 1 of 2).pdf"},
      // 79 whole characters fit in the 237 bytes left; none is cut in two.
      {manyAccents, 1, 2, manyAccents.substr(0, 79 * 3) + " (part 1 of 2).pdf"},
  };
  for (const Case& c : cases) {
    const std::string name = FileNames::pdfPartName(c.name, c.part, c.count);
    EXPECT_EQ(name, c.expected) << c.name;
    EXPECT_LE(name.size(), 255u);
  }
}

TEST(PDFPartsNamingTest, MegabytesAreDecimalWithAtMostTwoDecimals) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {25'000'000, "25 MB"}, {500'000, "0.5 MB"}, {12'345'678, "12.35 MB"},
      {1'004'999, "1 MB"},   {0, "0 MB"},         {10'050'000, "10.05 MB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(PDFParts::megabytes(bytes), text) << bytes;
}

}  // namespace
}  // namespace quorvel
