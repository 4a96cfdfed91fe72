// Whole transcripts rendered from fixture conversations and checked with the
// PDF tools a reader of the exhibit would trust: qpdf, pdfinfo, pdffonts and
// pdftotext. Dates are fixed; "now" is fixed through the exporter's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "QuorvelKit/PDFExporter.h"
#include "ShellCommands.h"
#include "TempDir.h"
#include "TestImages.h"
#include "WithoutIsolates.h"
#include "transcript/ItemDrawing.h"
#include "transcript/Pagination.h"
#include "transcript/TranscriptItems.h"
#include "transcript/drawing/RecordingCanvas.h"

namespace quorvel {
namespace {

using testing::ErrorOutput;
using testing::quoted;
using testing::runCommand;
using testing::TempDir;

// 2024-01-15 12:00:00 UTC as an instant.
constexpr Instant kJan15 = 1705320000.0 - kReferenceDateUnixOffset;

// True only when all four PDF tools are on the path; the tests that read a written PDF skip
// without them, while the tests that only build items or record progress run anyway.
bool haveTools() { return testing::haveTools("qpdf pdfinfo pdffonts pdftotext"); }

// The one other participant: handle row 1 on iMessage. Messages not from the owner and the
// reactions in these tests use it.
Handle alice() { return Handle{1, "+15551234567", "iMessage"}; }

// Builds a minimal message whose guid is derived from its id, e.g. id 7 gives "guid-7", so
// distinct ids give distinct guids.
Message message(std::int64_t id, Instant date, bool fromMe, std::optional<std::string> text) {
  Message made;
  made.id = id;
  made.guid = "guid-" + std::to_string(id);
  made.date = date;
  made.isFromMe = fromMe;
  // Only received messages get a sender handle; the owner's own messages leave it empty.
  if (!fromMe) made.senderHandle = alice();
  made.service = "iMessage";
  made.text = std::move(text);
  return made;
}

// Every test exporter goes through here so that the source information and the export clock are
// fixed, and the bytes and cover text do not depend on when or where the test runs.
PDFExporter makeExporter(Conversation conversation, std::vector<Message> messages, ExportOptions options = {}) {
  // Only "UTC" is kept; every other value, empty included, becomes the New York zone. That is why
  // 12:00 UTC appears in the expected texts as 7:00 AM EST.
  if (options.timeZone.empty() || options.timeZone != "UTC") options.timeZone = "America/New_York";
  PDFExporter exporter(std::move(conversation), std::move(messages), options,
                       SourceInfo(kJan15 + 86400 * 30, std::string(64, 'a'), kJan15 + 86400 * 29, "Examiner's computer",
                                  "Linux user tester on Debian GNU/Linux 12 (bookworm)"));
  // The export time printed on the cover comes from this clock, 31 days after the base instant,
  // not from the system clock.
  exporter.clock = [] { return kJan15 + 86400 * 31; };
  return exporter;
}

// A one-to-one conversation: a single chat row and a single participant, with the conversation id
// equal to that participant's handle identifier.
Conversation oneToOne() {
  Conversation conversation;
  conversation.id = "+15551234567";
  conversation.chatRowIDs = {1};
  conversation.participants = {alice()};
  return conversation;
}

// Writes the rendered bytes under the temporary directory. When QUORVEL_KEEP_PDF_DIR is set, the
// file is also copied there, replacing any earlier copy, so it survives the TempDir's cleanup;
// copy_file throws if that directory cannot be written.
std::filesystem::path writePdf(const TempDir& dir, const ExportResult& result, const std::string& name) {
  const auto file = dir / name;
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(result.pdf.data()), static_cast<std::streamsize>(result.pdf.size()));
  if (const char* keep = std::getenv("QUORVEL_KEEP_PDF_DIR"))
    std::filesystem::copy_file(file, std::filesystem::path(keep) / name,
                               std::filesystem::copy_options::overwrite_existing);
  return file;
}

// Extracts a single page by giving the same number to -f and -l. The "-" output sends the text to
// stdout, which runCommand returns; -layout keeps the header and footer text on their own lines.
std::string pageText(const std::filesystem::path& file, int page) {
  return runCommand("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                    quoted(file) + " -");
}

// Checks every test PDF must pass: structure, fonts, pages, media boxes, information entries.
void checkDocument(const std::filesystem::path& file, const ExportResult& result, const std::string& title,
                   const std::string& mediaBox) {
  // The error stream is merged so that anything qpdf reports there is part of the text searched
  // for the success phrase.
  EXPECT_NE(runCommand("qpdf --check " + quoted(file), ErrorOutput::merged).find("No syntax or stream encoding errors"),
            std::string::npos);
  const std::string fonts = runCommand("pdffonts " + quoted(file), ErrorOutput::merged);
  std::istringstream fontLines(fonts);
  std::string line;
  int fontCount = 0;
  // The first two lines of pdffonts output are the column titles and their underline. Each later
  // non-empty line is one font and must contain a separate " yes " somewhere in it.
  for (int n = 0; std::getline(fontLines, line); ++n) {
    if (n < 2 || line.empty()) continue;
    ++fontCount;
    EXPECT_NE(line.find(" yes "), std::string::npos) << "font not embedded: " << line;
  }
  // At least one font line is required, so an empty listing cannot pass the loop above vacuously.
  EXPECT_GT(fontCount, 0);
  // With -box and a page range covering every page, pdfinfo prints a MediaBox line for each page,
  // which the loop at the end counts.
  const std::string info =
      runCommand("pdfinfo -box -f 1 -l " + std::to_string(result.pageCount) + " " + quoted(file), ErrorOutput::merged);
  // Finds "Key:" at the start of a line and returns the rest of that line. A missing key yields
  // "(none)", so the failed EXPECT_EQ prints something readable.
  auto entry = [&info](const std::string& key) {
    std::smatch match;
    return std::regex_search(info, match, std::regex("(^|\n)" + key + ": +([^\n]*)")) ? match[2].str() : "(none)";
  };
  EXPECT_EQ(entry("Pages"), std::to_string(result.pageCount));
  EXPECT_EQ(entry("Title"), title);
  EXPECT_EQ(entry("Creator"), "Quorvel 1.0");
  EXPECT_EQ(entry("Subject"), "Text message conversation export");
  // pdfinfo pads the box numbers with runs of spaces, e.g. "0.00     0.00   612.00   792.00"; the
  // replace below collapses them to "0.00 0.00 612.00 792.00" before comparing.
  const std::regex boxes("MediaBox: +([0-9. ]+)\n");
  int boxCount = 0;
  for (auto it = std::sregex_iterator(info.begin(), info.end(), boxes); it != std::sregex_iterator(); ++it) {
    ++boxCount;
    std::string box = (*it)[1];
    box = std::regex_replace(box, std::regex(" +"), " ");
    EXPECT_EQ(box, mediaBox);
  }
  // One matched box per page: no page may be missing its MediaBox line.
  EXPECT_EQ(boxCount, result.pageCount);
}

// Enough messages for several pages, laid out in several runs on several
// threads.
PDFExporter manyPagesExporter() {
  std::vector<Message> messages;
  // 200 messages ten minutes (600 s) apart, with every third one (i % 3 == 0) from the owner, so
  // both sides and several pages appear.
  for (int i = 1; i <= 200; ++i) {
    messages.push_back(message(i, kJan15 + i * 600.0, i % 3 == 0, "Message number " + std::to_string(i)));
  }
  PDFExporter exporter = makeExporter(oneToOne(), std::move(messages));
  // Four layout threads make the layingOut reports come from parallel work; the test below still
  // requires their counts never to fall.
  exporter.layoutThreads = 4;
  return exporter;
}

// The rendering reports laying out, its count rising to every message, then
// each page drawn in turn, cover first; the bytes are those of a rendering
// without a handler.
TEST(PDFRenderTest, ProgressLaysOutThenDrawsEveryPageInTurn) {
  const PDFExporter exporter = manyPagesExporter();
  std::vector<RenderProgress> seen;
  const ExportResult result = exporter.renderOrThrow([&](const RenderProgress& progress) { seen.push_back(progress); });
  ASSERT_GT(result.pageCount, 3);
  // The progress handler must not change the output: rendering with no handler and with a
  // do-nothing handler give the same bytes.
  EXPECT_EQ(result.pdf, exporter.render().pdf);
  EXPECT_EQ(result.pdf, exporter.render([](const RenderProgress&) {}).pdf);

  using Stage = RenderProgress::Stage;
  const auto firstDrawing =
      std::find_if(seen.begin(), seen.end(), [](const RenderProgress& p) { return p.stage == Stage::drawing; });
  // At least one layingOut report must come before the first drawing report.
  ASSERT_NE(firstDrawing, seen.begin());
  std::size_t laidOut = 0;
  // Each laying-out report carries the full total of 200, and its done count never falls below the
  // one before it.
  for (auto it = seen.begin(); it != firstDrawing; ++it) {
    EXPECT_EQ(it->stage, Stage::layingOut);
    EXPECT_EQ(it->total, 200u);
    EXPECT_GE(it->done, laidOut);
    laidOut = it->done;
  }
  EXPECT_EQ(seen.front().done, 0u);
  EXPECT_EQ(laidOut, 200u);
  std::vector<RenderProgress> drawing(firstDrawing, seen.end());
  const auto pages = static_cast<std::size_t>(result.pageCount);
  // Drawing reports number the pages done, from 0 up to the page count, so there is one more
  // report than there are pages.
  ASSERT_EQ(drawing.size(), pages + 1);
  for (std::size_t k = 0; k <= pages; ++k) {
    EXPECT_EQ(drawing[k], (RenderProgress{Stage::drawing, k, pages})) << k;
  }
}

// What the handler throws comes out of either rendering as it was thrown,
// never as a TranscriptFailure nor as an empty result.
TEST(PDFRenderTest, WhatTheProgressHandlerThrowsPassesThrough) {
  // Stop derives from nothing, so the test also checks that a thrown value of any type, not only a
  // std::exception, passes through.
  struct Stop {};
  const PDFExporter exporter = manyPagesExporter();
  const struct {
    const char* name;
    RenderProgress::Stage stage;
    std::size_t done;
  } cases[] = {
      {"before anything", RenderProgress::Stage::layingOut, 0},
      {"while laying out", RenderProgress::Stage::layingOut, 16},
      {"while drawing", RenderProgress::Stage::drawing, 2},
  };
  // Each case stops the rendering at a different point. With done 0, "before anything" throws at
  // the very first report, which the test above shows is layingOut with done 0. "while drawing"
  // throws at the third drawing report, whose done count is 2.
  for (const auto& c : cases) {
    // The outer lambda fixes the value to throw; the handler it returns throws a copy of that
    // value once the stage matches and done has reached the case's threshold.
    const auto stopAt = [&c](auto thrown) {
      return [&c, thrown](const RenderProgress& progress) {
        if (progress.stage == c.stage && progress.done >= c.done) throw thrown;
      };
    };
    EXPECT_THROW(exporter.render(stopAt(Stop{})), Stop) << c.name;
    EXPECT_THROW(exporter.renderOrThrow(stopAt(Stop{})), Stop) << c.name;
    // A std::runtime_error must come out unchanged. TranscriptFailure is caught first, so a
    // wrapped error is told apart before the general runtime_error handler could match it.
    try {
      exporter.renderOrThrow(stopAt(std::runtime_error("stopped")));
      ADD_FAILURE() << c.name << ": nothing thrown";
    } catch (const TranscriptFailure&) {
      ADD_FAILURE() << c.name << ": turned into a TranscriptFailure";
    } catch (const std::runtime_error& thrown) {
      EXPECT_STREQ(thrown.what(), "stopped") << c.name;
    }
  }
}

TEST(PDFRenderTest, NoMessagesGiveCoverAndOneEmptyPage) {
  if (!haveTools()) GTEST_SKIP() << "PDF tools are not installed";
  TempDir dir;
  // With no messages, the transcript still has one page after the cover.
  const PDFExporter exporter = makeExporter(oneToOne(), {});
  const ExportResult result = exporter.render();
  EXPECT_EQ(result.pageCount, 2);
  // With default options, Bates numbers run QV000001 for the cover and QV000002 for the transcript
  // page: the cover is numbered too.
  EXPECT_EQ(result.firstBates, "QV000001");
  EXPECT_EQ(result.lastBates, "QV000002");
  EXPECT_EQ(result.messageCount, 0);
  EXPECT_TRUE(result.pageForMessage.empty());
  const auto file = writePdf(dir, result, "empty.pdf");
  // 612 by 792 points is the media box of the default paper size.
  checkDocument(file, result, "Conversation with +1 555-123-4567", "0.00 0.00 612.00 792.00");
  const std::string cover = pageText(file, 1);
  EXPECT_NE(cover.find("0 messages, 0 attachments (0 images shown inline)"), std::string::npos) << cover;
  // The cover leaves out its "Messages shown" part when there are no messages.
  EXPECT_EQ(cover.find("Messages shown"), std::string::npos);
  EXPECT_NE(cover.find("Page 1 of 2"), std::string::npos);
  const std::string page = pageText(file, 2);
  EXPECT_NE(page.find("Page 2 of 2"), std::string::npos);
  EXPECT_NE(page.find("QV000002"), std::string::npos);
  EXPECT_NE(page.find("Conversation with +1 555-123-4567"), std::string::npos);
}

TEST(PDFRenderTest, EveryMessageAndEveryPageNumberCanBeFound) {
  if (!haveTools()) GTEST_SKIP() << "PDF tools are not installed";
  TempDir dir;
  std::vector<Message> messages;
  for (int i = 0; i < 120; ++i) {
    // 120 messages half an hour apart with ids 100 to 219. Every seventh one (i % 7 == 0) gets a
    // tail long enough to wrap inside its bubble.
    messages.push_back(message(100 + i, kJan15 + i * 1800, i % 3 == 0,
                               "Message number " + std::to_string(i) +
                                   (i % 7 == 0 ? " with a longer text that has to "
                                                 "wrap over more than one line of "
                                                 "the bubble, and then some more"
                                               : "")));
  }
  ExportOptions options;
  options.exhibitLabel = "Exhibit 12";
  options.caseTitle = "Smith v. Jones";
  // A4 gives the 595.28 by 841.89 point media box checked below.
  options.paperSize = ExportOptions::PaperSize::a4;
  options.batesPrefix = "ABC";
  // Starting at 41 with prefix ABC gives "ABC000041" on the cover. batesNumber takes a zero-based
  // page index, so the last page is batesNumber(pageCount - 1).
  options.batesStart = 41;
  const ExportResult result = makeExporter(oneToOne(), messages, options).render();
  ASSERT_GT(result.pageCount, 3);
  EXPECT_EQ(result.messageCount, 120);
  EXPECT_EQ(result.firstBates, "ABC000041");
  EXPECT_EQ(result.lastBates, options.batesNumber(result.pageCount - 1));
  const auto file = writePdf(dir, result, "many.pdf");
  checkDocument(file, result, "Conversation with +1 555-123-4567", "0.00 0.00 595.28 841.89");

  std::string all;
  for (int page = 1; page <= result.pageCount; ++page) {
    const std::string text = pageText(file, page);
    EXPECT_NE(text.find("Page " + std::to_string(page) + " of " + std::to_string(result.pageCount)), std::string::npos)
        << "page " << page;
    // PDF page p carries batesNumber(p - 1), and every page, the cover included, shows the page
    // number, the Bates number and the exhibit label.
    EXPECT_NE(text.find(options.batesNumber(page - 1)), std::string::npos) << "page " << page;
    EXPECT_NE(text.find("Exhibit 12"), std::string::npos) << "page " << page;
    all += text;
  }
  // Whitespace is collapsed so that wrapped text, split over lines, still matches as one string.
  const std::string flat = std::regex_replace(all, std::regex("\\s+"), " ");
  for (const Message& m : messages) {
    // Short texts have no " with", so find returns npos and substr keeps the whole text. Long ones
    // are cut to their start, e.g. "Message number 7".
    const std::string start = m.text->substr(0, m.text->find(" with"));
    // The trailing space stops "Message number 1" from matching inside "Message number 10".
    EXPECT_NE(flat.find(start + " "), std::string::npos) << start;
    // pageForMessage is zero-based over the transcript pages, so the cover is skipped by adding 1
    // for pdftotext.
    ASSERT_TRUE(result.pageForMessage.count(m.id)) << m.id;
    // The page recorded for the message shows its text (or its continued start).
    EXPECT_NE(
        std::regex_replace(pageText(file, result.pageForMessage.at(m.id) + 1), std::regex("\\s+"), " ").find(start),
        std::string::npos)
        << m.id;
  }
}

TEST(PDFRenderTest, PicturesVideosAndNotes) {
  if (!haveTools()) GTEST_SKIP() << "PDF tools are not installed";
  TempDir dir;
  // A 4000 by 3000 JPEG; the export is expected to scale it down to 900 by 675 pixels, keeping the
  // 4:3 shape.
  testing::writeImage(dir / "Attachments/photo.jpg", 4000, 3000, "jpeg");
  // A JPEG carrying EXIF orientation 6, which the test expects to be turned upright, with its
  // width and height swapped.
  testing::writeJpegWithOrientation(dir / "Attachments/rotated.jpg", 400, 300, 6);
  // The file holds PNG data under a .mov name; its video/quicktime type is what makes it count as
  // a video rather than an image.
  testing::writeImage(dir / "Attachments/clip.mov", 10, 10, "png");

  Message withPhotos = message(1, kJan15, false, "Look at these");
  withPhotos.attachments = {
      Attachment{11, dir / "Attachments/photo.jpg", "photo.jpg", "image/jpeg", "public.jpeg", 2500000},
      Attachment{12, dir / "Attachments/rotated.jpg", "rotated.jpg", "image/jpeg", "public.jpeg", 30000},
  };
  withPhotos.reactions = {Reaction{ReactionKind::loved, std::nullopt, std::nullopt, true, kJan15 + 60},
                          Reaction{ReactionKind::emoji, std::nullopt, alice(), false, kJan15 + 70}};
  Message withVideo = message(2, kJan15 + 120, true, std::nullopt);
  // Attachment 14 has no path, so it appears only as a note saying the file is not available.
  withVideo.attachments = {
      Attachment{13, dir / "Attachments/clip.mov", "clip.mov", "video/quicktime", std::nullopt, 1200000},
      Attachment{14, std::nullopt, "contract.pdf", "application/pdf", std::nullopt, 0},
  };
  withVideo.editedDate = kJan15 + 200;
  // Two days later, so a new day header comes before the event.
  Message event = message(3, kJan15 + 86400 * 2, false, std::nullopt);
  event.kind = Message::Kind::event("Alice named the conversation “Plans”");

  const PDFExporter exporter = makeExporter(oneToOne(), {withPhotos, withVideo, event});
  const auto built = pdf::buildItems(exporter);
  EXPECT_EQ(built.imageCount, 2);
  EXPECT_EQ(built.videoCount, 1);
  std::vector<std::pair<double, double>> pictureSizes;
  for (const auto& item : built.items) {
    if (item.kind.kind == pdf::ItemKind::bubbleImage) {
      pictureSizes.emplace_back(item.kind.width, item.kind.height);
      if (pictureSizes.size() == 1) {
        // The first picture: its stored pixels are scaled down to 900 by 675, and its item is 154
        // points tall, 150 points of display height plus 4, the same h+4 seen in
        // ItemsFollowTheSpacingRules.
        EXPECT_EQ(item.kind.picture.pixelWidth(), 900);
        EXPECT_EQ(item.kind.picture.pixelHeight(), 675);
        EXPECT_EQ(item.height, 154);
      }
    }
  }
  ASSERT_EQ(pictureSizes.size(), 2u);
  EXPECT_EQ(pictureSizes[0], std::make_pair(200.0, 150.0));
  EXPECT_EQ(pictureSizes[1], std::make_pair(150.0, 200.0));  // upright: width and height swapped

  const ExportResult result = exporter.render();
  EXPECT_EQ(result.embeddedImageCount, 2);
  EXPECT_EQ(result.embeddedVideoCount, 1);
  const auto file = writePdf(dir, result, "media.pdf");
  checkDocument(file, result, "Conversation with +1 555-123-4567", "0.00 0.00 612.00 792.00");
  // The PDF must stay under 2 × 250 KiB, well below the size the full 4000 by 3000 source would
  // take.
  EXPECT_LT(result.pdf.size(), 2u * 250 * 1024);
  const std::string images = runCommand("pdfimages -list " + quoted(file));
  // pdfimages -list columns: width, height, colour space, components, bits per component,
  // encoding; this row is the downscaled 900 by 675 photo.
  EXPECT_NE(images.find("900   675  rgb     3   8  jpeg"), std::string::npos) << images;

  std::string transcript;
  // Page 1 is the cover, so the transcript text starts at page 2.
  for (int page = 2; page <= result.pageCount; ++page) transcript += pageText(file, page);
  const std::string flat = std::regex_replace(transcript, std::regex("\\s+"), " ");
  for (const char* expected :
       {"Image: photo.jpg", "Image: rotated.jpg", "Me loved this (Jan 15, 7:01 AM EST)",
        "+1 555-123-4567 reacted this (Jan 15, 7:01 AM EST)", "VIDEO", "Video: clip.mov (1.2 MB)", "“-13-clip.mov”",
        "Attachment: contract.pdf (application/pdf, 0 bytes) — file not available on this computer",
        "Edited by sender (Jan 15, 7:03 AM EST); final text shown",
        "Alice named the conversation “Plans” — Jan 17, 2024 7:00:00 AM EST", "Wednesday, January 17, 2024"}) {
    EXPECT_NE(flat.find(expected), std::string::npos) << expected << "\n" << flat;
  }
  const std::string cover = std::regex_replace(pageText(file, 1), std::regex("\\s+"), " ");
  for (const char* expected : {"3 messages, 4 attachments (2 images shown inline; 1 video shown as a placeholder)",
                               "1 original file could not be read", "on this computer, read from a read-only copy",
                               "Messages deleted from the Mac before export", "Examiner's computer",
                               "Quorvel 1.0 on Feb 15, 2024 7:00:00 AM EST", "Me — owner of the Mac"}) {
    EXPECT_NE(cover.find(expected), std::string::npos) << expected << "\n" << cover;
  }
  // The video's note runs onto the next page, and the event follows it there.
  EXPECT_EQ(result.pageCount, 3);
  // Zero-based transcript pages: messages 1 and 2 are on the first transcript page and the event
  // is on the second, PDF page 3.
  EXPECT_EQ(result.pageForMessage.at(1), 1);
  EXPECT_EQ(result.pageForMessage.at(2), 1);
  EXPECT_EQ(result.pageForMessage.at(3), 2);
}

// One line per item: kind, the item's height over what it measures (block
// height of its lines, or display height of a picture), spaceAfter,
// keepWithNext, message, side, continuation, bubble width over the widest
// part of its message, and the text of its lines without the isolates around
// names (DirectionControlsInNamesReorderNothingBesideThem checks those).
std::string itemPlan(const std::vector<pdf::Item>& items) {
  using ItemKind = pdf::ItemKind;
  // First pass: for each message, the widest content of its items. For a text bubble that is the
  // width of its first line; for a picture or a video it is the display width; every other kind
  // counts 0.
  std::map<std::int64_t, double> widest;
  for (const auto& item : items) {
    double content = 0;
    if (item.kind.kind == ItemKind::bubbleText) content = item.kind.lines.front().width;
    if (item.kind.kind == ItemKind::bubbleImage || item.kind.kind == ItemKind::bubbleVideo) content = item.kind.width;
    if (item.messageID) widest[*item.messageID] = std::max(widest[*item.messageID], content);
  }
  std::ostringstream out;
  for (const auto& item : items) {
    // By default the measured height is the block height of the lines; pictures and videos use
    // their display height instead, and also print width x height.
    double measured = pdf::blockHeight(item.kind.lines);
    if (item.kind.kind == ItemKind::bubbleImage || item.kind.kind == ItemKind::bubbleVideo) {
      measured = item.kind.height;
      out << item.kind.name() << " " << pdf::formatNumber(item.kind.width) << "x"
          << pdf::formatNumber(item.kind.height);
    } else {
      out << item.kind.name();
    }
    // h+ is the item's height beyond what it measures, sp its spaceAfter, keep marks keepWithNext,
    // and "me" and "cont" mark the owner's side and continuation items.
    out << " h+" << pdf::formatNumber(item.height - measured) << " sp" << pdf::formatNumber(item.spaceAfter)
        << (item.keepWithNext ? " keep" : "") << " id" << (item.messageID ? std::to_string(*item.messageID) : "-")
        << (item.isFromMe ? " me" : "") << (item.continuation ? " cont" : "");
    // Events have no bubble, so no bw+ is printed for them. For the other items, bw+16 means the
    // bubble is 16 points wider than the message's widest part, the same padding
    // RecordedPageDrawsBubblesUnderItems finds in a drawn bubble.
    if (item.messageID && item.kind.kind != ItemKind::event) {
      out << " bw+" << pdf::formatNumber(item.bubbleWidth - widest[*item.messageID]);
    }
    for (const auto& line : item.kind.lines) out << " |" << testing::withoutIsolates(line.text());
    out << "\n";
  }
  return out.str();
}

TEST(PDFRenderTest, ItemsFollowTheSpacingRules) {
  TempDir dir;
  testing::writeImage(dir / "small.png", 120, 80, "png");
  testing::writeImage(dir / "dot.png", 1, 1, "png");
  // A received message with no text and no attachments yields only its sender line, with no
  // bubble.
  Message empty = message(1, kJan15, false, std::nullopt);
  Message plain = message(2, kJan15 + 60, true, "Hi");
  Message noted = message(3, kJan15 + 120, false, "Yes");
  noted.reactions = {Reaction{ReactionKind::laughed, std::nullopt, std::nullopt, true, kJan15 + 180},
                     Reaction{ReactionKind::emoji, std::nullopt, alice(), false, kJan15 + 190}};
  Message event = message(4, kJan15 + 86400, false, std::nullopt);
  event.kind = Message::Kind::event("Alice left the conversation");
  // Three pictures: one of 120 by 80, one of a single pixel, and one whose file was never written.
  // Only the first two become bubbleImage items, and the missing one shows up only in the note, so
  // imageCount is 2.
  Message pictures = message(5, kJan15 + 86400 + 60, true, std::nullopt);
  pictures.attachments = {Attachment{21, dir / "small.png", "small.png", "image/png", std::nullopt, 100},
                          Attachment{22, dir / "dot.png", "dot.png", "image/png", std::nullopt, 100},
                          Attachment{23, dir / "gone.png", "gone.png", "image/png", std::nullopt, 100}};
  // Day headers are 10 points taller than their line and keep with what follows, and so do sender
  // lines. The first of two pictures has no space after it, the last one 7, and the note that
  // closes a message 8.
  const std::string expected =
      "dayHeader h+10 sp4 keep id- |Monday, January 15, 2024\n"
      "senderLine h+0 sp2 keep id1 bw+16 |+1 555-123-4567  ·  Jan 15, 2024 7:00:00 AM EST  ·  iMessage\n"
      "senderLine h+0 sp7 keep id2 me bw+16 |Me  ·  Jan 15, 2024 7:01:00 AM EST  ·  iMessage\n"
      "bubbleText h+0 sp13 id2 me cont bw+16 |Hi\n"
      "senderLine h+0 sp7 keep id3 bw+16 |+1 555-123-4567  ·  Jan 15, 2024 7:02:00 AM EST  ·  iMessage\n"
      "bubbleText h+0 sp7 id3 cont bw+16 |Yes\n"
      "note h+0 sp8 id3 cont bw+16 |Me laughed at this (Jan 15, 7:03 AM EST) |+1 555-123-4567 reacted  this (Jan 15, "
      "7:03 AM EST)\n"
      "dayHeader h+10 sp4 keep id- |Tuesday, January 16, 2024\n"
      "event h+0 sp8 id4 |Alice left the conversation — Jan 16, 2024 7:00:00 AM EST\n"
      "senderLine h+0 sp7 keep id5 me bw+16 |Me  ·  Jan 16, 2024 7:01:00 AM EST  ·  iMessage\n"
      "bubbleImage 120x80 h+4 sp0 id5 me cont bw+16\n"
      "bubbleImage 1x1 h+4 sp7 id5 me cont bw+16\n"
      "note h+0 sp8 id5 me cont bw+16 |Image: small.png |Image: dot.png |Attachment: gone.png (image/png, 100 bytes) "
      "— file not available on this computer\n";
  const auto built = pdf::buildItems(makeExporter(oneToOne(), {empty, plain, noted, event, pictures}));
  // A bubble text line is measured on its own: its height is ascent + descent + 2.
  for (const auto& item : built.items) {
    // Each bubbleText item holds one line here, so lines[0] is its only line.
    if (item.kind.kind == pdf::ItemKind::bubbleText) {
      EXPECT_EQ(item.height, item.kind.lines[0].ascent + item.kind.lines[0].descent + 2);
    }
  }
  EXPECT_EQ(itemPlan(built.items), expected);
  EXPECT_EQ(built.imageCount, 2);
}

TEST(PDFRenderTest, SomeoneWithoutAKnownHandleIsAnUnknownSenderNeverTheOwner) {
  ExportOptions options;
  options.ownerIdentifier = "+15550001111";
  Message unknown = message(1, kJan15, false, "Who is this?");
  // Without a handle, a received message's sender is shown as "Unknown sender", not as the owner's
  // identifier set in the options.
  unknown.senderHandle.reset();
  // The first reaction has neither a handle nor the from-me flag and is also shown as "Unknown
  // sender"; the second, from the owner, shows "Me".
  unknown.reactions = {Reaction{ReactionKind::loved, std::nullopt, std::nullopt, false, kJan15 + 60},
                       Reaction{ReactionKind::liked, std::nullopt, std::nullopt, true, kJan15 + 60},
                       Reaction{ReactionKind::emoji, "\U0001F44D", alice(), false, kJan15 + 60}};
  Message mine = message(2, kJan15 + 120, true, "Me, as ever");
  Message theirs = message(3, kJan15 + 180, false, "Alice here");
  const auto built = pdf::buildItems(makeExporter(oneToOne(), {unknown, mine, theirs}, options));
  std::vector<std::string> texts;
  for (const auto& item : built.items) {
    // Only sender lines and notes are collected, each with its lines joined by a space and the
    // isolates removed.
    if (item.kind.kind == pdf::ItemKind::senderLine || item.kind.kind == pdf::ItemKind::note) {
      std::string text;
      for (const auto& line : item.kind.lines) {
        if (!text.empty()) text += ' ';
        text += testing::withoutIsolates(line.text());
      }
      texts.push_back(text);
    }
  }
  // The owner's sender line adds the formatted owner identifier in parentheses after "Me".
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Unknown sender  \u00B7  Jan 15, 2024 7:00:00 AM EST  \u00B7  iMessage",
                       "Unknown sender loved this (Jan 15, 7:01 AM EST) Me liked this (Jan 15, 7:01 AM EST) "
                       "+1 555-123-4567 reacted \U0001F44D this (Jan 15, 7:01 AM EST)",
                       "Me (+1 555-000-1111)  \u00B7  Jan 15, 2024 7:02:00 AM EST  \u00B7  iMessage",
                       "+1 555-123-4567  \u00B7  Jan 15, 2024 7:03:00 AM EST  \u00B7  iMessage",
                   }));
}

// The texts of one kind of item of `built` for one message, lines joined.
std::vector<std::string> itemTexts(const pdf::BuiltItems& built, std::int64_t messageID, pdf::ItemKind::Case kind) {
  // Unlike itemPlan, the isolates are kept here. Items without a message id never match, since an
  // empty optional never equals an id.
  std::vector<std::string> texts;
  for (const auto& item : built.items) {
    if (item.messageID != messageID || item.kind.kind != kind) continue;
    std::string text;
    for (const auto& line : item.kind.lines) text += (text.empty() ? "" : "\n") + line.text();
    texts.push_back(text);
  }
  return texts;
}

// A message of 280 direction controls crashed layout; the controls past
// sixteen levels of nesting are left out of the transcript, and the message
// says how many.
TEST(PDFRenderTest, DirectionControlsNestedTooDeepAreLeftOutAndCounted) {
  std::string hostile;
  // Forty rounds of seven direction controls make 280 controls in a single message.
  for (int i = 0; i < 40; ++i) hostile += "\u202E\u202D\u2066\u2067\u2068\u2069\u202C";
  std::string nested;
  // Seventeen nested U+2067 openers, one level deeper than the sixteen allowed.
  for (int i = 0; i < 17; ++i) nested += "\u2067";
  const std::vector<Message> messages = {message(1, kJan15, false, hostile),
                                         message(2, kJan15 + 60, true, "Deep " + nested + "end"),
                                         message(3, kJan15 + 120, false, "Fine \u202Eright to left\u202C")};
  const PDFExporter exporter = makeExporter(oneToOne(), messages);
  const auto built = pdf::buildItems(exporter);
  EXPECT_EQ(itemTexts(built, 1, pdf::ItemKind::note),
            std::vector<std::string>{"This message holds 246 direction-control characters that are not applied"});
  EXPECT_EQ(itemTexts(built, 2, pdf::ItemKind::note),
            std::vector<std::string>{"This message holds 1 direction-control character that is not applied"});
  // Each U+2067 takes three bytes in UTF-8, so substr(3) drops exactly one, leaving the sixteen
  // that fit in the nesting limit.
  EXPECT_EQ(itemTexts(built, 2, pdf::ItemKind::bubbleText),
            std::vector<std::string>{"Deep " + nested.substr(3) + "end"});
  EXPECT_TRUE(itemTexts(built, 3, pdf::ItemKind::note).empty());
  // A balanced override-and-close pair stays in the bubble text as it is, and brings no note.
  EXPECT_EQ(itemTexts(built, 3, pdf::ItemKind::bubbleText), std::vector<std::string>{"Fine \u202Eright to left\u202C"});
  // The messages themselves keep every control (the CSV shows them as loaded).
  EXPECT_EQ(exporter.messages[0].text, hostile);
  const ExportResult result = exporter.render();
  // Rendering the full message set completes: a cover and a single transcript page.
  EXPECT_EQ(result.pageCount, 2);
}

// A right-to-left override left open in a contact name, a handle or a file
// name turned the rest of its line around ("Dana egasseMi · TSE MA ..."); each
// is laid out as an isolate and reorders nothing beside it.
TEST(PDFRenderTest, DirectionControlsInNamesReorderNothingBesideThem) {
  if (!haveTools()) GTEST_SKIP() << "PDF tools are not installed";
  const std::string RLO = "\u202E";
  ExportOptions options;
  // The contact name is looked up by the digits of the handle; the name, the case title, the file
  // name, the reaction emoji and the second handle each carry an override that is never closed.
  options.contactNames = {{"5551234567", "Dana " + RLO}};
  options.caseTitle = "Case " + RLO + "12";
  Message fromDana = message(1, kJan15, false, "Hello");
  fromDana.attachments = {
      Attachment{31, std::nullopt, "photo" + RLO + "gnp.exe", "application/octet-stream", std::nullopt, 100}};
  fromDana.reactions = {Reaction{ReactionKind::emoji, "\U0001F44D" + RLO, alice(), false, kJan15 + 30}};
  Message fromHandle = message(2, kJan15 + 60, false, "Hi");
  fromHandle.senderHandle = Handle{2, "bob" + RLO + "@example.com", "iMessage"};
  TempDir dir;
  const ExportResult result = makeExporter(oneToOne(), {fromDana, fromHandle}, options).render();
  const auto file = writePdf(dir, result, "names.pdf");
  // Page 2 is the first transcript page; its header shows the conversation title that the last
  // expected string checks.
  const std::string page = std::regex_replace(pageText(file, 2), std::regex("\\s+"), " ");
  // In each expected text, the override reverses only the run it sits in, while the separators,
  // dates and service that follow stay in order.
  for (const char* expected : {
           "Dana (+1 555-123-4567) · Jan 15, 2024 7:00:00 AM EST · iMessage",
           "bobmoc.elpmaxe@ · Jan 15, 2024 7:01:00 AM EST · iMessage",
           "Attachment: photoexe.png (application/octet-stream, 100 bytes) — file not available on this computer",
           "Dana reacted 👍 this (Jan 15, 7:00 AM EST)",
           "Conversation with Dana (+1 555-123-4567)",
       }) {
    EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n" << page;
  }
  const std::string cover = std::regex_replace(pageText(file, 1), std::regex("\\s+"), " ");
  EXPECT_NE(cover.find("Participants Me — owner of the Mac Dana (+1 555-123-4567)"), std::string::npos) << cover;
}

// Page `page` of the PDF as 8-bit gray pixels at 72 dots per inch, one a
// point, row by row from the top; empty when it cannot be made.
std::vector<std::uint8_t> pagePixels(const TempDir& dir, const std::filesystem::path& file, int page, int& width) {
  // The prefix includes the PDF's stem, so the two renderings compared in one test write different
  // image files into the same directory.
  const auto prefix = dir / ("pixels-" + file.stem().string());
  // -singlefile makes pdftoppm write prefix.pgm without a page-number suffix, and -r 72 makes one
  // pixel one point.
  runCommand("pdftoppm -gray -r 72 -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
             quoted(file) + " " + quoted(prefix));
  std::ifstream in(prefix.string() + ".pgm", std::ios::binary);
  std::string magic;
  int height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  // Skips the single whitespace byte between the header and the binary pixel data.
  in.get();
  // One byte per pixel, as in an 8-bit gray PGM.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  // The result is empty if the file is not binary gray PGM or holds fewer bytes than width times
  // height.
  if (magic != "P5" || !in) pixels.clear();
  return pixels;
}

// Combining marks stacked by the thousand drew lines across the page, through
// the header and the Bates number. Every item is clipped to its box and a line
// height around it, the header and footer stay as they are without the marks,
// and the messages whose ink was cut say so; Vietnamese and Thai marks, which
// rise a little above their line, are not cut.
TEST(PDFRenderTest, StackedMarksStayNearTheirItemAndAreNoted) {
  // The pixel comparison needs pdftoppm in addition to the four usual tools.
  if (!haveTools() || !testing::haveTools("pdftoppm")) GTEST_SKIP() << "PDF tools are not installed";
  std::string above, below;
  // 5000 combining marks of one kind above the base letter and 5000 of another below it.
  for (int i = 0; i < 5000; ++i) {
    above += "\u0301";
    below += "\u0323";
  }
  // Builds the same four messages with or without the stacked marks, so the two renderings differ
  // only in those marks.
  auto conversation = [](const std::string& up, const std::string& down) {
    Message rising = message(1, kJan15, true, "a" + up);
    Message falling = message(2, kJan15 + 60, true, "a" + down);
    Message marked = message(3, kJan15 + 120, false,
                             "\u1EA4n \u0110\u1ED9 D\u01B0\u01A1ng, \u1EE1 \u1EEF \u1EE3 "
                             "\u0E1B\u0E31\u0E49\u0E19 \u0E1F\u0E38\u0E49\u0E07 \u0E17\u0E35\u0E48");
    Message named = message(4, kJan15 + 180, false, "File");
    // The marks sit in an attachment's file name. The note for it lists the file and then appends
    // the clipped line.
    named.attachments = {Attachment{41, std::nullopt, "x" + up + ".txt", std::nullopt, std::nullopt, 0}};
    return std::vector<Message>{rising, falling, marked, named};
  };
  const PDFExporter exporter = makeExporter(oneToOne(), conversation(above, below));
  const auto built = pdf::buildItems(exporter);
  const std::string clipped = "Some marks of this message are drawn clipped";
  EXPECT_EQ(itemTexts(built, 1, pdf::ItemKind::note), std::vector<std::string>{clipped});
  EXPECT_EQ(itemTexts(built, 2, pdf::ItemKind::note), std::vector<std::string>{clipped});
  // The message with ordinary accents and vowel marks gets no clipped note.
  EXPECT_TRUE(itemTexts(built, 3, pdf::ItemKind::note).empty());
  const auto named = itemTexts(built, 4, pdf::ItemKind::note);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_TRUE(named[0].ends_with("\n" + clipped)) << named[0];

  TempDir dir;
  const ExportResult marked = exporter.render();
  const ExportResult plain = makeExporter(oneToOne(), conversation("", "")).render();
  // The page counts must match, or page 2 of each rendering would hold different items and the
  // pixel comparison would mean nothing.
  ASSERT_EQ(marked.pageCount, plain.pageCount);
  int width = 0, plainWidth = 0;
  const auto markedPixels = pagePixels(dir, writePdf(dir, marked, "marks.pdf"), 2, width);
  const auto plainPixels = pagePixels(dir, writePdf(dir, plain, "plain.pdf"), 2, plainWidth);
  ASSERT_EQ(markedPixels.size(), plainPixels.size());
  ASSERT_FALSE(markedPixels.empty());
  const pdf::PageGeometry page(exporter.options.paperSize);
  // The header above its rule and the footer below its rule, a point clear of the rule itself.
  const int headerEnd = static_cast<int>(pdf::PageGeometry::headerRule()) - 1;
  const int footerStart = static_cast<int>(page.footerRule()) + 2;
  const int height = static_cast<int>(markedPixels.size()) / width;
  int differing = 0;
  for (int row = 0; row < height; ++row) {
    // Only the header and footer bands are compared; the transcript area between them is skipped,
    // since it differs by the marks.
    if (row >= headerEnd && row < footerStart) continue;
    for (int column = 0; column < width; ++column) {
      const auto at =
          static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column);
      differing += markedPixels[at] != plainPixels[at];
    }
  }
  // Every pixel of the header and footer is identical with and without the marks.
  EXPECT_EQ(differing, 0);
}

TEST(PDFRenderTest, NoteTallerThanAPageIsSpreadOverPages) {
  Message many = message(1, kJan15, false, "So many files");
  for (int i = 0; i < 90; ++i) {
    // Ninety attachments without files, each adding a note line that reads "not available".
    many.attachments.push_back(
        Attachment{100 + i, std::nullopt, "scan-" + std::to_string(i) + ".pdf", "application/pdf", std::nullopt, 2000});
  }
  const PDFExporter exporter = makeExporter(oneToOne(), {many});
  const auto built = pdf::buildItems(exporter);
  std::vector<const pdf::Item*> notes;
  for (const auto& item : built.items) {
    if (item.kind.kind == pdf::ItemKind::note) notes.push_back(&item);
  }
  // A note too tall for a page is split into one item per line, so a page break can fall between
  // any two lines.
  ASSERT_EQ(notes.size(), 90u);  // one item per line, each able to start a page
  // Only the last piece keeps the 8 points a note has after it; the pieces before it have none.
  EXPECT_EQ(notes.front()->spaceAfter, 0);
  EXPECT_EQ(notes.back()->spaceAfter, 8);
  const auto pages = pdf::paginate(pdf::PageGeometry(exporter.options.paperSize), built.items);
  ASSERT_GE(pages.size(), 2u);
  for (const auto& page : pages) {
    // No placed item may reach below 703 points from the top of the letter page.
    for (const auto& placed : page) EXPECT_LE(placed.y + placed.item.height, 703) << placed.item.kind.name();
  }
  // The second page starts with the repeated sender line, 2 points above the notes.
  EXPECT_EQ(pages[1][0].item.kind.kind, pdf::ItemKind::senderLine);
  EXPECT_NE(pages[1][0].item.kind.lines[0].text().find("(continued)"), std::string::npos);
  // Content on a page starts at 82 points from the top, so the first note piece sits just below
  // the repeated sender line.
  EXPECT_EQ(pages[1][1].y, 82 + pages[1][0].item.height + 2);

  // A note that fits on a page stays one item.
  Message few = message(2, kJan15, false, "A few files");
  // Three of the same attachments fit on a page, so their note stays a single item.
  few.attachments.assign(many.attachments.begin(), many.attachments.begin() + 3);
  int fewNotes = 0;
  for (const auto& item : pdf::buildItems(makeExporter(oneToOne(), {few})).items) {
    fewNotes += item.kind.kind == pdf::ItemKind::note;
  }
  EXPECT_EQ(fewNotes, 1);
}

TEST(PDFRenderTest, RecordedPageDrawsBubblesUnderItems) {
  Message received = message(1, kJan15, false, "Hello there");
  Message sent = message(2, kJan15 + 60, true, "Hi!");
  const PDFExporter exporter = makeExporter(oneToOne(), {received, sent});
  const pdf::PageGeometry letter(exporter.options.paperSize);
  // Two short messages fit on a single page.
  const auto pages = pdf::paginate(letter, pdf::buildItems(exporter).items);
  ASSERT_EQ(pages.size(), 1u);
  pdf::RecordingCanvas canvas;
  // drawBubbles records one roundedRect per bubble, two here, before any item is drawn over them.
  pdf::drawBubbles(canvas, letter, pages[0]);
  ASSERT_EQ(canvas.calls.size(), 2u);
  // The received bubble starts at the left margin; the owner's ends at the right one.
  const auto& text = pages[0][2];  // day header, sender line, text line
  ASSERT_EQ(text.item.kind.kind, pdf::ItemKind::bubbleText);
  const auto& line = text.item.kind.lines[0];
  // The received bubble reaches 5 points above its text item, is 16 points wider and 10 points
  // taller than the line, has radius 9 and a 0.92 gray fill.
  EXPECT_EQ(canvas.calls[0], "roundedRect 54 " + pdf::formatNumber(text.y - 5) + " " +
                                 pdf::formatNumber(line.width + 16) + " " +
                                 pdf::formatNumber(line.ascent + line.descent + 2 + 10) + " r9 gray0.92");
  const auto& sentText = pages[0][4];
  // The owner's bubble starts at 612 − 54 − bubbleWidth, so it ends at the right margin. Only
  // "roundedRect " (12 characters) and that x value are compared.
  EXPECT_EQ(canvas.calls[1].substr(0, 12 + pdf::formatNumber(612 - 54 - sentText.item.bubbleWidth).size()),
            "roundedRect " + pdf::formatNumber(612 - 54 - sentText.item.bubbleWidth));
  EXPECT_NE(canvas.calls[1].find("rgb0.86,0.92,1"), std::string::npos);
  // Drawing the items after the bubbles puts the text on top. The text starts at 62 points, the
  // 54-point margin plus half of the 16 points of padding, and its baseline is at y + ascent.
  for (const auto& placed : pages[0]) pdf::drawItem(canvas, letter, placed);
  EXPECT_NE(std::find(canvas.calls.begin(), canvas.calls.end(),
                      "text 62 " + pdf::formatNumber(text.y + line.ascent) + " Hello there"),
            canvas.calls.end());
}

}  // namespace
}  // namespace quorvel
