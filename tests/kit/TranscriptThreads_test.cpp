// The transcript's text is laid out on several threads, and made again for
// drawing a run of pages at a time; the document must be the one a single
// thread makes in one run, byte for byte, with the same page facts. "Now" is
// fixed through the exporter's clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvelKit/Formatting.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/PDFExporter.h"
#include "ShellCommands.h"
#include "TempDir.h"
#include "TestImages.h"
#include "transcript/RenderBatching.h"
#include "transcript/TranscriptItems.h"

namespace quorvel {
namespace {

using testing::TempDir;

// 2024-01-15 12:00:00 UTC as an instant.
constexpr Instant kJan15 = 1705320000.0 - kReferenceDateUnixOffset;

// Renders in batches of `batching` for as long as it lives, then as before.
class BatchingFor {
 public:
  explicit BatchingFor(const pdf::RenderBatching& batching) { pdf::setRenderBatching(batching); }
  ~BatchingFor() { pdf::setRenderBatching(saved_); }
  BatchingFor(const BatchingFor&) = delete;
  BatchingFor& operator=(const BatchingFor&) = delete;

 private:
  pdf::RenderBatching saved_ = pdf::renderBatching();
};

// One way of making the document: layout threads and batches.
struct Way {
  int threads = 1;
  pdf::RenderBatching batching;
  std::string name;
};

ExportResult renderWith(PDFExporter exporter, int threads, const pdf::RenderBatching& batching = {}) {
  const BatchingFor scope(batching);
  exporter.clock = [] { return kJan15 + 86400 * 31; };
  exporter.layoutThreads = threads;
  return exporter.render();
}

// Renders on one thread in a single batch, then on several threads, in small
// batches, with pictures and items kept from the measuring pass or made again,
// and compares.
void expectSameHoweverMade(const PDFExporter& exporter, const std::string& what) {
  const ExportResult single = renderWith(exporter, 1, {1000000, false});
  ASSERT_FALSE(single.pdf.empty()) << what;
  const std::vector<Way> ways = {
      {2, {}, "2 threads"},
      {3, {}, "3 threads"},
      {8, {}, "8 threads"},
      {1, {1, false, 0}, "1 thread, one page a batch, every item laid out again"},
      {8, {1, false, 0}, "8 threads, one page a batch, every item laid out again"},
      {8, {3, true, 500}, "8 threads, three pages a batch, pictures kept, the first 500 messages' items kept"},
      {2, {1000000, true, 0}, "2 threads, one batch, pictures kept, every item laid out again"},
  };
  for (const Way& way : ways) {
    const ExportResult parallel = renderWith(exporter, way.threads, way.batching);
    EXPECT_TRUE(parallel.pdf == single.pdf) << what << ": the PDF differs on " << way.name;
    if (const char* keep = std::getenv("QUORVEL_KEEP_PDF_DIR"); keep && parallel.pdf != single.pdf) {
      const std::filesystem::path folder(keep);
      std::ofstream(folder / "single.pdf", std::ios::binary)
          .write(reinterpret_cast<const char*>(single.pdf.data()), static_cast<std::streamsize>(single.pdf.size()));
      std::ofstream(folder / ("way-" + std::to_string(&way - ways.data()) + ".pdf"), std::ios::binary)
          .write(reinterpret_cast<const char*>(parallel.pdf.data()), static_cast<std::streamsize>(parallel.pdf.size()));
    }
    EXPECT_EQ(parallel.pageCount, single.pageCount) << what << ", " << way.name;
    EXPECT_EQ(parallel.pageForMessage, single.pageForMessage) << what << ", " << way.name;
    EXPECT_EQ(parallel.embeddedImageCount, single.embeddedImageCount) << what << ", " << way.name;
    EXPECT_EQ(parallel.undecodablePictures, single.undecodablePictures) << what << ", " << way.name;
  }
  // The export writer's way: the document goes to a file, never whole in
  // memory, and nothing is left beside it.
  for (const int threads : {1, 2, 8}) {
    TempDir folder;
    PDFExporter toFile = exporter;
    toFile.clock = [] { return kJan15 + 86400 * 31; };
    toFile.layoutThreads = threads;
    const ExportResult written = toFile.renderToFile(folder / "transcript.pdf");
    const std::string bytes = testing::readFile(folder / "transcript.pdf");
    EXPECT_TRUE(bytes == std::string(single.pdf.begin(), single.pdf.end()))
        << what << ": the file differs on " << threads << " threads";
    EXPECT_TRUE(written.pdf.empty()) << what;
    EXPECT_EQ(written.pageCount, single.pageCount) << what;
    EXPECT_EQ(written.pageForMessage, single.pageForMessage) << what;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              1)
        << what;
  }
}

Handle person(std::int64_t rowID) { return Handle{rowID, "+1555123000" + std::to_string(rowID), "iMessage"}; }

// A long group conversation with what makes layout differ from message to
// message: scripts and emoji (no CJK: cairo 1.16 leaks a little when it
// subsets those fonts, which the sanitizer build reports), line breaks, texts long enough to be laid out a
// window at a time, day changes, events, notes, reactions, pictures (one not
// decodable) and missing files.
std::vector<Message> longConversation(const TempDir& dir) {
  testing::writeImage(dir / "wide.jpeg", 640, 200, "jpeg");
  testing::writeImage(dir / "clear.png", 50, 80, "png", true);
  { std::ofstream(dir / "broken.heic") << "not a picture"; }
  const std::vector<std::string> texts = {
      "Are we still on for tomorrow?",
      "Yes, 10 am at the office.\nBring the receipts.\r\nAnd the signed copy.",
      "مرحبا، هل وصلت الوثائق؟ The filing is on Friday.",
      "ok 👍🏽 👨‍👩‍👧 🇺🇸",
      "Ünïcödé ﬁne ligatures and a very_long_unbroken_identifier_that_has_to_be_broken_between_characters_somewhere",
      "word " + std::string(300, 'y'),
  };
  std::vector<Message> messages;
  for (int i = 0; i < 1500; ++i) {
    Message m;
    m.id = i + 1;
    m.guid = "guid-" + std::to_string(i);
    m.date = kJan15 + i * 2000.0;  // a new day every 43 messages or so
    m.isFromMe = i % 3 == 0;
    if (!m.isFromMe) m.senderHandle = person(1 + i % 4);
    m.service = i % 11 == 0 ? "SMS" : "iMessage";
    if (i % 97 == 5) {
      m.kind = Message::Kind::event("Alice named the conversation “Case " + std::to_string(i) + "”");
      messages.push_back(std::move(m));
      continue;
    }
    if (i % 13 != 7) m.text = texts[static_cast<std::size_t>(i) % texts.size()] + " #" + std::to_string(i);
    if (i % 500 == 6) m.text = std::string(9000, 'x') + " tail";
    if (i % 50 == 3) {
      m.attachments.push_back(Attachment{i * 10 + 1, dir / "wide.jpeg", "wide.jpeg", "image/jpeg", std::nullopt, 1000});
    }
    if (i % 70 == 9) {
      m.attachments.push_back(Attachment{i * 10 + 2, dir / "clear.png", "clear.png", "image/png", std::nullopt, 900});
      m.attachments.push_back(
          Attachment{i * 10 + 3, dir / "broken.heic", "broken.heic", "image/heic", std::nullopt, 13});
      m.attachments.push_back(Attachment{i * 10 + 4, dir / "gone.mov", "gone.mov", "video/quicktime", std::nullopt, 5});
    }
    if (i % 17 == 2) m.reactions.push_back(Reaction{ReactionKind::loved, std::nullopt, person(2), false, m.date + 5});
    if (i % 29 == 4) m.editedDate = m.date + 60;
    messages.push_back(std::move(m));
  }
  return messages;
}

TEST(TranscriptThreadsTest, LongConversationIsTheSameOnAnyNumberOfThreads) {
  TempDir dir;
  Conversation conversation;
  conversation.id = "chat-group";
  conversation.chatRowIDs = {1};
  conversation.participants = {person(1), person(2), person(3), person(4)};
  conversation.isGroup = true;
  ExportOptions options;
  options.timeZone = "America/New_York";
  const PDFExporter exporter(conversation, longConversation(dir), options,
                             SourceInfo(kJan15, std::string(64, 'a'), std::nullopt, "Examiner's computer", "tester"));
  expectSameHoweverMade(exporter, "long conversation");

  // The undecodable picture is reported once, however many messages show it.
  const ExportResult result = renderWith(exporter, 4);
  EXPECT_EQ(result.undecodablePictures, std::vector<std::filesystem::path>{dir / "broken.heic"});

  // Every day keeps its bookmark when the days' messages are laid out on
  // different threads: one entry per day, under its month, in order.
  if (!testing::haveTools("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const std::filesystem::path file = dir / "threads.pdf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(result.pdf.data()), static_cast<std::streamsize>(result.pdf.size()));
  const std::string output = testing::runCommand("qpdf --json --json-key=outlines " + testing::quoted(file));
  const auto tree = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(tree.is_discarded()) << output;
  const auto& outlines = tree["outlines"];
  std::vector<std::string> expectedDays;
  std::set<std::string> expectedMonths;
  const auto dayFormat = Formatting::formatter("EEEE, MMMM d, yyyy", options.timeZone);
  const auto monthFormat = Formatting::formatter("MMMM yyyy", options.timeZone);
  for (const Message& message : exporter.messages) {
    const std::string day = dayFormat.string(message.date);
    if (expectedDays.empty() || expectedDays.back() != day) expectedDays.push_back(day);
    expectedMonths.insert(monthFormat.string(message.date));
  }
  ASSERT_EQ(outlines.size(), 1 + expectedMonths.size()) << outlines.dump(1);
  EXPECT_EQ(outlines[0]["title"], "Cover");
  std::vector<std::string> days;
  for (std::size_t m = 1; m < outlines.size(); ++m) {
    for (const auto& kid : outlines[m]["kids"]) days.push_back(kid["title"].get<std::string>());
  }
  EXPECT_EQ(days, expectedDays);
}

// `count` messages a minute apart, alternating sides, each with the text
// `text` gives it and, where `withPhoto` says so, the photo at `photo`.
std::vector<Message> alternating(int count, const std::function<std::string(int)>& text,
                                 const std::function<bool(int)>& withPhoto, const std::filesystem::path& photo) {
  std::vector<Message> messages;
  for (int i = 0; i < count; ++i) {
    Message m;
    m.id = i + 1;
    m.guid = "guid-" + std::to_string(i);
    m.date = kJan15 + i * 60.0;
    m.isFromMe = i % 2 == 0;
    m.text = text(i);
    if (withPhoto(i)) {
      m.attachments.push_back(Attachment{i + 1, photo, "photo.jpeg", "image/jpeg", std::nullopt, 1000});
    }
    messages.push_back(std::move(m));
  }
  return messages;
}

// The exporter of `messages` in a one-to-one chat, with default settings.
PDFExporter oneToOneExporter(std::vector<Message> messages) {
  Conversation conversation;
  conversation.id = "chat-one";
  conversation.chatRowIDs = {1};
  conversation.participants = {person(1)};
  return PDFExporter(conversation, std::move(messages), ExportOptions(),
                     SourceInfo(kJan15, std::string(64, 'a'), std::nullopt, "Examiner's computer", "tester"));
}

// A picture is decoded once to measure the transcript and again to draw its
// page; one that no longer decodes by then would leave its page laid out for
// a picture that is not drawn.
TEST(TranscriptThreadsTest, APictureThatChangesBeforeItsPageIsDrawnFailsTheRendering) {
  TempDir dir;
  testing::writeImage(dir / "photo.jpeg", 640, 480, "jpeg");
  PDFExporter exporter = oneToOneExporter(alternating(
      200, [](int i) { return "Message " + std::to_string(i); }, [](int i) { return i == 150; }, dir / "photo.jpeg"));
  exporter.clock = [] { return kJan15 + 86400; };
  const BatchingFor scope({1, false, 0});
  const auto spoilThePhoto = [&](const RenderProgress& progress) {
    if (progress.stage == RenderProgress::Stage::drawing && progress.done == 0) {
      std::ofstream(dir / "photo.jpeg", std::ios::trunc) << "not a picture";
    }
  };
  try {
    exporter.renderOrThrow(spoilThePhoto);
    FAIL() << "the rendering went on";
  } catch (const TranscriptFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find("a picture changed"), std::string::npos) << failure.what();
  }
}

// The measuring pass keeps every thumbnail for drawing; each is let go once
// the range holding its picture has been taken and drawn, yet is still there
// for a range that begins inside its message and lays that message out again.
TEST(TranscriptThreadsTest, KeptThumbnailsGoOnceTheirRangeIsDrawn) {
  TempDir dir;
  testing::writeImage(dir / "photo.jpeg", 64, 48, "jpeg");
  const PDFExporter exporter = oneToOneExporter(alternating(
      12, [](int i) { return "Photo " + std::to_string(i) + " \xEF\xBF\xBC and a line after it"; },
      [](int) { return true; }, dir / "photo.jpeg"));
  // The transcript's first items are kept whole from the measuring pass, the
  // others laid out again with the kept thumbnails; ranges of every length
  // begin inside messages as well as at their start.
  for (const std::size_t keptMessages : {std::size_t{0}, std::size_t{5}}) {
    for (std::size_t length = 1; length <= 4; ++length) {
      SCOPED_TRACE("kept messages " + std::to_string(keptMessages) + ", range length " + std::to_string(length));
      const BatchingFor scope({1, true, keptMessages});
      pdf::ItemStream stream(exporter);
      ASSERT_EQ(stream.imageCount(), 12);
      std::vector<std::weak_ptr<const pdf::Thumbnail>> drawn;
      const std::size_t count = stream.facts().size();
      for (std::size_t first = 0; first < count; first += length) {
        const std::size_t before = drawn.size();
        const std::vector<pdf::Item> items = stream.items(first, std::min(count, first + length));
        for (const pdf::Item& item : items) {
          if (item.kind.kind != pdf::ItemKind::bubbleImage) continue;
          ASSERT_TRUE(item.kind.picture.thumbnail);
          drawn.push_back(item.kind.picture.thumbnail);
        }
        // Those of the ranges drawn before are gone, but for the last one:
        // its message may go on in the next range.
        for (std::size_t k = 0; k + 1 < before; ++k) EXPECT_TRUE(drawn[k].expired()) << "picture " << k;
      }
      ASSERT_EQ(drawn.size(), 12u);
      EXPECT_TRUE(drawn.back().expired());
    }
  }
}

TEST(TranscriptThreadsTest, DemoConversationsAreTheSameOnAnyNumberOfThreads) {
  const MessagesLibrary library(QUORVEL_DEMO_FOLDER);
  const auto conversations = library.conversations();
  ASSERT_FALSE(conversations.empty());
  for (const Conversation& conversation : conversations) {
    ExportOptions options;
    options.timeZone = "America/Chicago";
    const PDFExporter exporter(conversation, library.messages(conversation), options, SourceInfo(library));
    expectSameHoweverMade(exporter, conversation.id);
  }
}

}  // namespace
}  // namespace quorvel
