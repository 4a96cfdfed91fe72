// Writing export folders end to end: names, copies, CSV rows, the report's
// digests, numbering of taken names, failures, and names that try to leave
// the destination.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <system_error>

#include "ExpectThrow.h"
#include "FileSizeLimit.h"
#include "MessagesFolderWriter.h"
#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/ExportVerification.h"
#include "QuorvelKit/Hashing.h"
#include "QuorvelKit/PDFExporter.h"
#include "QuorvelKit/PDFParts.h"
#include "TempDir.h"
#include "TestImages.h"
#include "WithoutIsolates.h"
#include "transcript/TranscriptItems.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

// Unix seconds turned into the library's Instant by subtracting kReferenceDateUnixOffset; every
// test message is dated from this point.
constexpr Instant kStart = 1705320000.0 - kReferenceDateUnixOffset;  // 2024-01-15 12:00 UTC

// Every entry below `root`, folders included, as paths relative to it, so "attachments" and
// "attachments/x.jpg" both appear. The iterator does not descend into linked folders, so a link
// shows up as one entry.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries.insert(fs::relative(entry.path(), root).string());
  }
  return entries;
}

// Splits on `separator` and keeps empty pieces in the middle, but drops an empty piece after a
// final separator. Example: "a\r\n\r\nb\r\n" with "\r\n" gives {"a", "", "b"}, and "" gives {}.
std::vector<std::string> lines(const std::string& text, const std::string& separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + separator.size()) {
    out.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

class ExportWriterTest : public ::testing::Test {
 protected:
  ExportWriterTest() {
    options.timeZone = "America/New_York";
    options.exhibitLabel = "Exhibit 7";
  }

  // Writes `bytes` to a file under `sources` and returns its path, ready to be used as an
  // attachment's fileURL.
  fs::path original(const std::string& name, const std::string& bytes) {
    const auto path = sources / name;
    fixtures::MessagesFolderWriter::writeRaw(path, bytes);
    return path;
  }

  // The id sets everything else. The guid is "G<id>", the date is id minutes after kStart, and
  // even ids are from me while odd ids come from friendHandle. Example: id 3 is from the friend,
  // 180 s after kStart.
  Message text(std::int64_t id, std::string body, std::vector<Attachment> attachments = {}) {
    Message m{.id = id,
              .guid = std::string("G").append(std::to_string(id)),
              .date = kStart + id * 60.0,
              .isFromMe = id % 2 == 0};
    if (!m.isFromMe) m.senderHandle = friendHandle;
    m.text = std::move(body);
    m.attachments = std::move(attachments);
    return m;
  }

  // The default name holds an em dash, so folder and PDF names with non-ASCII characters are
  // tested throughout.
  ExportBundle::Summary write(const std::vector<Message>& messages, std::string_view name = "Jane — texts 2024-01-15") {
    return ExportBundle::write(conversation, messages, options, source, destination.path(), name);
  }

  const Handle friendHandle{1, "+15551234567", "iMessage"};
  Conversation conversation{.id = "+15551234567", .chatRowIDs = {1}, .participants = {friendHandle}, .messageCount = 3};
  ExportOptions options;
  SourceInfo source{kStart, std::string(64, 'a'), kStart, "Examiner-PC", "Linux user examiner on Debian"};
  TempDir sources;
  TempDir destination;
};

TEST_F(ExportWriterTest, WritesTheWholeFolderWithCheckableDigests) {
  // Only the first and last bytes look like a JPEG. The copy has to be byte for byte the same,
  // whatever it holds.
  const std::string photoBytes = "\xFF\xD8\xFF\xE0 not really a jpeg \xFF\xD9";
  const auto photo = original("IMG_0012.jpeg", photoBytes);
  // About 3 MB, larger than one hashing chunk, so the notes are hashed in several pieces.
  const auto notes = original("notes.txt", std::string(3000000, 'n'));
  // Message 2 has four attachments: two that exist, one whose file does not exist, and one without
  // a file location whose name holds '/' and ':'.
  const std::vector<Message> messages = {
      text(1, "Hello"),
      text(2, "Here are the files",
           {Attachment{.rowID = 812, .fileURL = photo, .transferName = "IMG_0012.jpeg", .mimeType = "image/jpeg"},
            Attachment{.rowID = 813, .fileURL = notes, .transferName = "notes.txt"},
            Attachment{.rowID = 814, .fileURL = sources / "gone.mov", .transferName = "gone.mov"},
            Attachment{.rowID = 815, .transferName = "odd/name:.heic"}}),
      text(3, "=SUM(A1)"),
  };
  const auto summary = write(messages);

  const fs::path folder = destination / "Jane — texts 2024-01-15";
  EXPECT_EQ(summary.folder, folder);
  EXPECT_EQ(summary.pdfURL, folder / "Jane — texts 2024-01-15.pdf");
  EXPECT_EQ(summary.copiedAttachments, 2);
  EXPECT_EQ(summary.unavailableAttachments, 2);
  ASSERT_TRUE(summary.result.pageForMessage.contains(2));
  // Copies are named after the Bates number of the page their message is on, then the attachment's
  // rowID and its name.
  const std::string bates = options.batesNumber(summary.result.pageForMessage.at(2));
  const std::string photoCopy = "attachments/" + bates + "-812-IMG_0012.jpeg";
  const std::string notesCopy = "attachments/" + bates + "-813-notes.txt";
  EXPECT_EQ(tree(folder),
            (std::set<std::string>{"Jane — texts 2024-01-15.pdf", "messages.csv", "attachments", photoCopy, notesCopy,
                                   "attachments-missing.csv", "SHA256SUMS", "verification.txt", "declaration.txt"}));
  EXPECT_EQ(readFile(folder / photoCopy), photoBytes);
  EXPECT_EQ(readFile(folder / notesCopy), readFile(notes));
  EXPECT_EQ(readFile(summary.pdfURL).substr(0, 5), "%PDF-");

  // The report lists every other file but the declaration, in order, with the
  // digest and size sha256sum and stat give, SHA256SUMS last.
  const auto report = readFile(folder / "verification.txt");
  // The table starts after the "SHA-256 " header line; every line after that is a row.
  const auto reportLines = lines(report, "\n");
  const auto header = std::find_if(reportLines.begin(), reportLines.end(),
                                   [](const std::string& l) { return l.starts_with("SHA-256 "); });
  ASSERT_NE(header, reportLines.end());
  const std::vector<std::string> listed(header + 1, reportLines.end());
  const std::vector<std::string> names = {"Jane — texts 2024-01-15.pdf", "messages.csv", photoCopy, notesCopy,
                                          "attachments-missing.csv",     "SHA256SUMS"};
  ASSERT_EQ(listed.size(), names.size()) << report;
  // A row is the digest, two spaces, the size left-aligned and padded to 11 characters, one more
  // space, then the name. Example: size 3000000 has 7 digits, so 4 padding spaces plus the
  // separating one.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto size = std::to_string(fs::file_size(folder / names[i]));
    std::string expected = Hashing::sha256Hex(folder / names[i]) + "  " + size;
    expected.append(11 - size.size(), ' ');
    EXPECT_EQ(listed[i], expected + " " + names[i]);
  }
  EXPECT_NE(report.find("WARNING: This export does not contain every original attachment."), std::string::npos);

  // SHA256SUMS holds the same digests for every file before it, and the
  // declaration states the digest of the report that covers them all.
  std::string sums;
  // SHA256SUMS uses sha256sum's layout: digest, two spaces, name, newline. It holds every listed
  // file except itself, in the same order as the report.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) sums += listed[i].substr(0, 64) + "  " + names[i] + "\n";
  EXPECT_EQ(readFile(folder / "SHA256SUMS"), sums);
  EXPECT_EQ(summary.reportSHA256, Hashing::sha256Hex(folder / "verification.txt"));
  // The declaration carries the report's digest on its own indented line.
  EXPECT_NE(readFile(folder / "declaration.txt").find("\n   " + summary.reportSHA256 + "\n"), std::string::npos);
  const auto verification = ExportBundle::verify(folder);
  EXPECT_TRUE(verification.ok) << ExportBundle::describe(verification);
  EXPECT_EQ(verification.checksumList, ExportBundle::ChecksumListStatus::agrees);

  // One row per message, each with the Bates number of its page; copies named by their copy.
  const auto rows = lines(readFile(folder / "messages.csv"), "\r\n");
  ASSERT_EQ(rows.size(), messages.size() + 1);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    // Each row starts with the Bates number of the page its message is on, followed by a comma.
    EXPECT_TRUE(rows[i + 1].starts_with(options.batesNumber(summary.result.pageForMessage.at(messages[i].id)) + ","))
        << rows[i + 1];
  }
  EXPECT_NE(rows[2].find(bates + "-812-IMG_0012.jpeg"), std::string::npos) << rows[2];
  // A cell that would begin with '=' gets a leading apostrophe, so a spreadsheet shows it as text
  // instead of a formula.
  EXPECT_NE(rows[3].find("'=SUM(A1)"), std::string::npos) << rows[3];

  // The two reasons differ: a path that is gone or unreadable, and an attachment whose location is
  // not recognized. The odd name is written as it stands.
  EXPECT_EQ(readFile(folder / "attachments-missing.csv"),
            "message_id,attachment_id,filename,reason\r\n"
            "2,814,gone.mov,Original file is not available or readable in the selected Messages folder\r\n"
            "2,815,odd/name:.heic,File location not recognized in the selected Messages folder\r\n");
}

TEST_F(ExportWriterTest, TakenNamesGetTheNextNumberAndThePdfKeepsTheName) {
  const std::vector<Message> messages = {text(1, "Hi")};
  EXPECT_EQ(write(messages, "Case").folder, destination / "Case");
  // The same name a second time gets " 2".
  EXPECT_EQ(write(messages, "Case").folder, destination / "Case 2");
  // A plain file and a dangling link also count as taken names: the next export gets a number, and
  // the file is left as it was.
  fixtures::MessagesFolderWriter::writeRaw(destination / "Other", "a plain file");
  fs::create_symlink(destination / "nowhere", destination / "Dangling");
  const auto third = write(messages, "Case");
  EXPECT_EQ(third.folder, destination / "Case 3");
  // The folder gets the number, but the PDF keeps the name that was asked for.
  EXPECT_EQ(third.pdfURL, destination / "Case 3" / "Case.pdf");
  EXPECT_EQ(write(messages, "Other").folder, destination / "Other 2");
  EXPECT_EQ(write(messages, "Dangling").folder, destination / "Dangling 2");
  EXPECT_EQ(readFile(destination / "Other"), "a plain file");
  // Without attachments: neither the attachments folder nor the missing list.
  EXPECT_EQ(tree(destination / "Case"),
            (std::set<std::string>{"Case.pdf", "messages.csv", "SHA256SUMS", "verification.txt", "declaration.txt"}));
  // Without the declaration switch, no declaration.
  options.writeDeclaration = false;
  EXPECT_FALSE(fs::exists(write(messages, "Case").folder / "declaration.txt"));
  // A name of spaces only gives the folder "Export".
  EXPECT_EQ(write(messages, "   ").folder, destination / "Export");
}

TEST_F(ExportWriterTest, EveryAttachmentMissingMeansNoAttachmentsFolder) {
  // One attachment has no file at all, and the other's fileURL is a folder. Neither can be copied,
  // so no attachments folder is made.
  const auto summary =
      write({text(1, "x", {Attachment{.rowID = 1}, Attachment{.rowID = 2, .fileURL = sources.path()}})});
  EXPECT_EQ(summary.copiedAttachments, 0);
  EXPECT_EQ(summary.unavailableAttachments, 2);
  EXPECT_FALSE(fs::exists(summary.folder / "attachments"));
  EXPECT_TRUE(fs::exists(summary.folder / "attachments-missing.csv"));
}

TEST_F(ExportWriterTest, APipeWhereAFileWasIsListedMissingAndTheExportGoesOn) {
  const auto photo = original("photo.jpg", "photo bytes");
  const auto pipe = sources / "pipe.mov";
  // A FIFO where the file should be. The export has to list it as missing instead of blocking on
  // reading it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const auto summary = write({text(1, "x",
                                   {Attachment{.rowID = 1, .fileURL = pipe, .mimeType = "video/quicktime"},
                                    Attachment{.rowID = 2, .fileURL = photo, .transferName = "photo.jpg"}})});
  EXPECT_EQ(summary.copiedAttachments, 1);
  EXPECT_EQ(summary.unavailableAttachments, 1);
  EXPECT_TRUE(fs::exists(summary.folder / "verification.txt"));
  // With no transferName, the missing list uses the file's own name from its fileURL.
  EXPECT_NE(readFile(summary.folder / "attachments-missing.csv").find("1,1,pipe.mov,"), std::string::npos);
}

TEST_F(ExportWriterTest, AnAttachmentOfTwoMessagesOnOnePageIsCopiedOnce) {
  const auto photo = original("shared.jpg", "shared bytes");
  const Attachment shared{.rowID = 77, .fileURL = photo, .transferName = "shared.jpg"};
  // The same attachment row on two messages that share a page.
  const auto summary = write({text(1, "first", {shared}), text(2, "second", {shared})});
  ASSERT_EQ(summary.result.pageForMessage.at(1), summary.result.pageForMessage.at(2));
  const std::string copy = options.batesNumber(summary.result.pageForMessage.at(1)) + "-77-shared.jpg";
  EXPECT_EQ(summary.copiedAttachments, 1);
  EXPECT_EQ(tree(summary.folder / "attachments"), (std::set<std::string>{copy}));
  const auto rows = lines(readFile(summary.folder / "messages.csv"), "\r\n");
  EXPECT_NE(rows[1].find(copy), std::string::npos);
  EXPECT_NE(rows[2].find(copy), std::string::npos);
  const auto report = readFile(summary.folder / "verification.txt");
  // The copy is listed once in the report: its first and last positions are the same.
  EXPECT_EQ(report.find("attachments/" + copy), report.rfind("attachments/" + copy));
}

TEST_F(ExportWriterTest, AnAttachmentOfTwoMessagesOnTwoPagesIsCopiedUnderEachBatesNumber) {
  const auto photo = original("shared.jpg", "shared bytes");
  const Attachment shared{.rowID = 77, .fileURL = photo, .transferName = "shared.jpg"};
  std::vector<Message> messages{text(1, "first", {shared})};
  // 78 filler messages, so message 80 lands on a later page than message 1.
  for (int i = 2; i < 80; ++i)
    messages.push_back(text(i, std::string("filler message number ").append(std::to_string(i))));
  messages.push_back(text(80, "last", {shared}));
  const auto summary = write(messages);
  const int firstPage = summary.result.pageForMessage.at(1);
  const int lastPage = summary.result.pageForMessage.at(80);
  ASSERT_NE(firstPage, lastPage);
  // One copy per page the attachment appears on, each named after that page's Bates number.
  EXPECT_EQ(summary.copiedAttachments, 2);
  EXPECT_EQ(tree(summary.folder / "attachments"),
            (std::set<std::string>{options.batesNumber(firstPage) + "-77-shared.jpg",
                                   options.batesNumber(lastPage) + "-77-shared.jpg"}));
}

TEST_F(ExportWriterTest, NamesFromTheDataNeverLeaveTheExportFolder) {
  const auto photo = original("p.jpg", "p");
  // Each of these is used both as every attachment's name and, one at a time, as the export's
  // folder name.
  const std::string hostile[] = {"../../escape",
                                 "/etc/passwd",
                                 "..",
                                 ".",
                                 "a/../../b",
                                 "line\nbreak\r\n",
                                 std::string(500, 'x') + "/../y",
                                 "\xE2\x80\xAE"
                                 "gpj.exe"};
  std::vector<Attachment> attachments;
  std::int64_t rowID = 1;
  for (const auto& name : hostile)
    attachments.push_back(Attachment{.rowID = rowID++, .fileURL = photo, .transferName = name});
  const auto before = tree(destination.path());
  for (const auto& name : hostile) {
    const auto summary = write({text(1, "x", attachments)}, name);
    // The folder lands directly in the destination: no escape upward and no nesting.
    EXPECT_EQ(summary.folder.parent_path(), destination.path()) << name;
    // All attachments are still copied, under names made from the hostile ones.
    EXPECT_EQ(summary.copiedAttachments, static_cast<int>(std::size(hostile)));
  }
  // Everything new lies inside one of the export folders, and the sources are untouched.
  for (const auto& entry : tree(destination.path())) {
    // Every path's first component has to be a folder in the destination, so nothing landed beside
    // the export folders.
    const auto top = fs::path(entry).begin()->string();
    EXPECT_TRUE(fs::is_directory(destination / top)) << entry;
  }
  EXPECT_EQ(tree(sources.path()), (std::set<std::string>{"p.jpg"}));
  EXPECT_TRUE(before.empty());
  for (const auto& entry : fs::directory_iterator(destination.path())) {
    for (const auto& copy : fs::directory_iterator(entry.path() / "attachments")) {
      // No copy's name is longer than 255 bytes, a common limit on file name length.
      EXPECT_LE(copy.path().filename().string().size(), 255u);
    }
  }
}

TEST_F(ExportWriterTest, ADestinationThatCannotBeWrittenFailsBeforeWritingAnything) {
  // A plain file used as the destination fails with a filesystem error.
  fixtures::MessagesFolderWriter::writeRaw(destination / "not-a-folder", "x");
  EXPECT_THROW(ExportBundle::write(conversation, {text(1, "x")}, options, source, destination / "not-a-folder", "N"),
               fs::filesystem_error);
  // Skipped as root, since root can write into a folder whatever its permission bits say.
  if (::geteuid() != 0) {
    fs::create_directories(destination / "locked");
    // Read and search only, no write, so making the export folder inside must fail and leave it
    // empty.
    fs::permissions(destination / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(ExportBundle::write(conversation, {text(1, "x")}, options, source, destination / "locked", "N"),
                 fs::filesystem_error);
    EXPECT_TRUE(fs::is_empty(destination / "locked"));
  }
}

TEST_F(ExportWriterTest, ACopyThatFailsStopsTheExportWithoutAReport) {
  const auto good = original("good.jpg", "good");
  // 3 MiB, larger than the 1 MiB limit set below.
  const auto big = original("big.mov", std::string(3 << 20, 'v'));
  const std::vector<Message> messages = {text(1, "x",
                                              {Attachment{.rowID = 1, .fileURL = good, .transferName = "good.jpg"},
                                               Attachment{.rowID = 2, .fileURL = big, .transferName = "big.mov"}})};
  {
    // The second copy passes the readability check and then runs into the
    // file-size limit, as on a full disk.
    const testing::FileSizeLimit limit(1 << 20);
    EXPECT_THROW(write(messages, "Broken"), fs::filesystem_error);
  }
  const auto folder = destination / "Broken";
  // The PDF is written before the copies, so it stays. messages.csv and the report, which come
  // after the copies, are never written.
  EXPECT_TRUE(fs::exists(folder / "Broken.pdf"));
  EXPECT_FALSE(fs::exists(folder / "verification.txt"));
  EXPECT_FALSE(fs::exists(folder / "messages.csv"));
  // Only the copy made before the failing one remains.
  EXPECT_EQ(tree(folder / "attachments"), (std::set<std::string>{"QV000002-1-good.jpg"}));
}

TEST_F(ExportWriterTest, ACopyThatFailsMidwayLeavesNoHalfCopy) {
  const auto big = original("big.mov", std::string(3 << 20, 'v'));
  const std::vector<Message> messages = {
      text(1, "x", {Attachment{.rowID = 5, .fileURL = big, .transferName = "big.mov"}})};
  int error = 0;
  {
    // Files may grow to 1 MiB only: the PDF fits, the copy stops after the
    // first megabyte, as on a full disk.
    const testing::FileSizeLimit limit(1 << 20);
    try {
      write(messages, "Midway");
    } catch (const fs::filesystem_error& failure) {
      // The error code is kept for checking after the limit's scope ends.
      error = failure.code().value();
    }
  }
  // The limit makes the copy fail with EFBIG, and that code reaches the caller inside the
  // filesystem error.
  EXPECT_EQ(error, EFBIG);
  const auto folder = destination / "Midway";
  // The failed copy is removed, leaving an empty attachments folder next to the PDF.
  EXPECT_EQ(tree(folder), (std::set<std::string>{"Midway.pdf", "attachments"}));
  // The source file is only read, never changed.
  EXPECT_EQ(readFile(big), std::string(3 << 20, 'v'));
}

TEST_F(ExportWriterTest, ATranscriptThatCannotBeMadeFailsBeforeTheFolderIsMade) {
  // The render reads the clock before it draws anything, so a clock that fails
  // once stands for any failure inside the render: a layout thread that cannot
  // start, memory that runs out.
  const struct {
    const char* name;
    std::function<void()> fail;
    std::string reason;
  } cases[] = {
      {"a thread that cannot start", [] { throw std::system_error(EAGAIN, std::generic_category()); },
       "Resource temporarily unavailable"},
      {"memory exhausted", [] { throw std::bad_alloc(); }, "there is not enough memory"},
  };
  for (const auto& c : cases) {
    TempDir into;
    int calls = 0;
    // Fails on the first call only, so any later read of the clock works. This shows that the
    // failure is handled where it happens, not retried.
    const Clock failingOnce = [&] {
      if (calls++ == 0) c.fail();
      return kStart;
    };
    // Each cause is wrapped in a TranscriptFailure whose message names it in words.
    EXPECT_THROW_MSG(ExportBundle::write(conversation, {text(1, "x"), text(2, "y")}, options, source, into.path(),
                                         "Case", {}, failingOnce),
                     TranscriptFailure, "The transcript PDF could not be made: " + c.reason)
        << c.name;
    // The destination stays empty, so rendering finishes before any folder is made.
    EXPECT_TRUE(fs::is_empty(into.path())) << c.name;
  }
}

TEST_F(ExportWriterTest, APdfThatCannotBeWrittenWholeLeavesNothingOfIt) {
  std::vector<Message> messages;
  for (int i = 1; i <= 300; ++i) messages.push_back(text(i, "message number " + std::to_string(i)));
  const ExportResult whole = PDFExporter(conversation, messages, options, source).render();
  // The whole file carries the structure tree, which parts leave out: a
  // third of its size still takes more than one part.
  const auto splitLimit = static_cast<std::int64_t>(whole.pdf.size() / 3);
  ASSERT_GE(PDFParts::split(whole, options, splitLimit).size(), 2u);
  // Runs once as a whole file and once split into parts.
  for (const std::optional<std::int64_t> maxPDFBytes : {std::optional<std::int64_t>(), std::optional(splitLimit)}) {
    options.maxPDFBytes = maxPDFBytes;
    TempDir into;
    int error = 0;
    {
      // Files may grow to 4 KiB only, as on a disk that fills up: every PDF
      // file is larger.
      const testing::FileSizeLimit limit(4096);
      try {
        ExportBundle::write(conversation, messages, options, source, into.path(), "Full");
      } catch (const fs::filesystem_error& failure) {
        error = failure.code().value();
      }
    }
    const std::string shape = maxPDFBytes ? "parts" : "whole";
    EXPECT_EQ(error, EFBIG) << shape;
    // The PDF fails before the folder is made, and its temporary files go.
    EXPECT_TRUE(fs::is_empty(into.path())) << shape;
  }
}

// A transcript rendered straight to its own file: the bytes of the in-memory
// rendering, an existing file replaced only when asked, nothing left beside.
TEST_F(ExportWriterTest, AWholeFileRenderReplacesOnlyWhenAskedAndLeavesNothingBeside) {
  PDFExporter exporter(conversation, {text(1, "x"), text(2, "y")}, options, source);
  // A fixed clock makes every render of this exporter give the same bytes, so the rendering in
  // memory can be compared with the file.
  exporter.clock = [] { return kStart + 86400; };
  const std::vector<std::uint8_t> expected = exporter.render().pdf;
  TempDir out;
  const fs::path file = out / "transcript.pdf";
  fixtures::MessagesFolderWriter::writeRaw(file, "an earlier exhibit");
  try {
    // Without permission to replace, an existing file stops the render with EEXIST.
    exporter.renderWholeFile(file, false);
    ADD_FAILURE() << "an existing file was replaced";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code().value(), EEXIST);
  }
  EXPECT_EQ(readFile(file), "an earlier exhibit");
  // Exactly one entry in the folder: no temporary file left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);

  // With permission to replace, the file holds exactly the bytes render gives in memory.
  exporter.renderWholeFile(file, true);
  EXPECT_EQ(readFile(file), std::string(expected.begin(), expected.end()));
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}
// The export renders and divides through temporary files in the destination
// and renames them into the folder: the files are those the in-memory
// rendering and division give, each within the limit, and nothing else is
// left beside the folder.
TEST_F(ExportWriterTest, PdfFilesEqualTheInMemoryRenderingAndLeaveNoTemporaryFile) {
  std::vector<Message> messages;
  for (int i = 1; i <= 300; ++i) messages.push_back(text(i, "message number " + std::to_string(i)));
  // The same fixed clock for the rendering in memory and for the export, so their bytes can be
  // compared.
  const Clock clock = [] { return kStart + 86400; };
  PDFExporter exporter(conversation, messages, options, source);
  exporter.clock = clock;
  const ExportResult whole = exporter.render();
  const auto wholeSize = static_cast<std::int64_t>(whole.pdf.size());
  const struct {
    const char* shape;
    std::optional<std::int64_t> maxPDFBytes;
    std::size_t files;  // 0: more than one
  } cases[] = {
      {"whole", std::nullopt, 1},
      {"parts", wholeSize / 3, 0},
      // The untagged rewriting fits where the renderer's file does not.
      {"rewritten whole", wholeSize - 1, 1},
  };
  for (const auto& c : cases) {
    options.maxPDFBytes = c.maxPDFBytes;
    const std::string shape = c.shape;
    std::vector<std::string> expected;
    if (c.maxPDFBytes) {
      // The parts expected are those PDFParts::split gives for the same rendering and limit.
      for (const PDFPart& part : PDFParts::split(whole, options, *c.maxPDFBytes)) {
        expected.emplace_back(part.pdf.begin(), part.pdf.end());
      }
    } else {
      expected.emplace_back(whole.pdf.begin(), whole.pdf.end());
    }
    if (c.files) {
      ASSERT_EQ(expected.size(), c.files) << shape;
    } else {
      ASSERT_GE(expected.size(), 2u) << shape;
    }
    TempDir into;
    const ExportBundle::Summary summary =
        ExportBundle::write(conversation, messages, options, source, into.path(), "Case", {}, clock);
    std::vector<std::string> written;
    for (const fs::path& pdf : summary.pdfURLs) {
      written.push_back(readFile(pdf));
      if (c.maxPDFBytes) {
        EXPECT_LE(static_cast<std::int64_t>(written.back().size()), *c.maxPDFBytes) << shape;
      }
    }
    // Same number of files, in the same order, with identical bytes.
    EXPECT_TRUE(written == expected) << shape;
    // Splitting or rewriting must not move any message to another page.
    EXPECT_EQ(summary.result.pageForMessage, whole.pageForMessage) << shape;
    // Only the export folder is left in the destination.
    EXPECT_EQ(std::distance(fs::directory_iterator(into.path()), fs::directory_iterator()), 1) << shape;
    EXPECT_TRUE(ExportBundle::verify(into / "Case").ok) << shape;
  }
}

// The stages come in order, each counting up to its whole: the messages laid
// out, every page of the PDF drawn in turn, the attachments looked at, the
// records of messages.csv made, and the files the report hashes.
TEST_F(ExportWriterTest, ProgressGoesThroughEveryStageInOrder) {
  using Stage = ExportBundle::WriteProgress::Stage;
  const auto photo = original("photo.jpg", "photo bytes");
  std::vector<Message> messages;
  for (int id = 1; id <= 120; ++id) messages.push_back(text(id, "Message " + std::to_string(id)));
  // The fourth message gets one attachment that can be copied and one whose file is missing. Both
  // are counted by the copying stage.
  messages[3].attachments = {Attachment{.rowID = 5, .fileURL = photo, .transferName = "photo.jpg"},
                             Attachment{.rowID = 7, .fileURL = sources / "gone.mov", .transferName = "gone.mov"}};
  std::vector<ExportBundle::WriteProgress> seen;
  const auto summary =
      ExportBundle::write(conversation, messages, options, source, destination.path(), "Progress",
                          [&seen](const ExportBundle::WriteProgress& progress) { seen.push_back(progress); });
  ASSERT_GT(summary.result.pageCount, 3);

  std::map<Stage, std::vector<ExportBundle::WriteProgress>> byStage;
  for (std::size_t k = 0; k < seen.size(); ++k) {
    if (k > 0) {
      // Compares Stage values, so the stages must be declared in the order they run.
      ASSERT_GE(seen[k].stage, seen[k - 1].stage) << k;
      if (seen[k].stage == seen[k - 1].stage) {
        // Within one stage the count never goes back.
        ASSERT_GE(seen[k].done, seen[k - 1].done) << k;
      }
    }
    // The count never goes past its total.
    ASSERT_LE(seen[k].done, seen[k].total) << k;
    byStage[seen[k].stage].push_back(seen[k]);
  }
  const auto pages = static_cast<std::size_t>(summary.result.pageCount);
  const struct {
    Stage stage;
    std::size_t total;
  } wholes[] = {{Stage::layingOut, 120},
                {Stage::drawing, pages},
                {Stage::copying, 2},
                {Stage::indexing, 120},
                {Stage::hashing, 5}};  // the PDF, messages.csv, two copies and SHA256SUMS
  for (const auto& whole : wholes) {
    const auto& calls = byStage[whole.stage];
    ASSERT_FALSE(calls.empty()) << static_cast<int>(whole.stage);
    // Every stage reports 0 first and its total last, with the same total on every call.
    EXPECT_EQ(calls.front().done, 0u) << static_cast<int>(whole.stage);
    EXPECT_EQ(calls.back().done, whole.total) << static_cast<int>(whole.stage);
    for (const auto& call : calls) EXPECT_EQ(call.total, whole.total) << static_cast<int>(whole.stage);
  }
  // Every page, then every attachment, is counted on its own.
  for (const Stage counted : {Stage::drawing, Stage::copying}) {
    const auto& calls = byStage[counted];
    // Drawing and copying report each step once: the k-th call carries done = k, from 0 to the
    // total.
    for (std::size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(calls[k].done, k) << static_cast<int>(counted);
  }
}

TEST_F(ExportWriterTest, AProgressHandlerThatThrowsStopsTheExportAndLeavesWhatWasWritten) {
  struct Stop {};
  using Stage = ExportBundle::WriteProgress::Stage;
  const auto photo = original("photo.jpg", "photo bytes");
  // Three chunks to hash.
  const auto notes = original("notes.txt", std::string((2u << 20) + 1, 'n'));
  const std::vector<Message> messages = {
      text(1, "x",
           {Attachment{.rowID = 5, .fileURL = photo, .transferName = "photo.jpg"},
            Attachment{.rowID = 6, .fileURL = notes, .transferName = "notes.txt"},
            Attachment{.rowID = 7, .fileURL = sources / "gone.mov", .transferName = "gone.mov"}})};
  // Names the copies will get, with the Bates number of message 1's page.
  const std::set<std::string> pdfAndCopies = {"Stop.pdf", "attachments", "attachments/QV000002-5-photo.jpg",
                                              "attachments/QV000002-6-notes.txt"};
  std::set<std::string> withIndex = pdfAndCopies;
  withIndex.insert("messages.csv");
  std::set<std::string> allButTheReport = withIndex;
  allButTheReport.insert("attachments-missing.csv");
  const struct {
    const char* name;
    Stage stage;
    std::size_t done;
    std::set<std::string> left;  // nothing at all when empty
    // Which of several calls with the same stage and count throws. Indexing reports done = 1 once
    // before messages.csv and once before attachments-missing.csv.
    int occurrence = 1;          // which of the calls with this stage and count
  } cases[] = {
      {"before rendering", Stage::layingOut, 0, {}},
      {"while drawing", Stage::drawing, 1, {}},
      {"after the first copy", Stage::copying, 1, {"Stop.pdf", "attachments", "attachments/QV000002-5-photo.jpg"}},
      {"while making messages.csv", Stage::indexing, 0, pdfAndCopies},
      {"before messages.csv is written", Stage::indexing, 1, pdfAndCopies},
      {"before attachments-missing.csv is written", Stage::indexing, 1, withIndex, 2},
      {"after the first file is hashed", Stage::hashing, 1, allButTheReport},
      {"between the chunks of a copy it hashes", Stage::hashing, 3, allButTheReport, 2},
  };
  for (const auto& c : cases) {
    TempDir into;
    int matching = 0;
    // Throws a type that is not a std::exception, so write must let any exception through.
    // `matching` counts the calls that fit, to find the right one.
    const ExportBundle::ProgressHandler stopper = [&c, &matching](const ExportBundle::WriteProgress& progress) {
      if (progress.stage == c.stage && progress.done == c.done && ++matching == c.occurrence) throw Stop{};
    };
    EXPECT_THROW(ExportBundle::write(conversation, messages, options, source, into.path(), "Stop", stopper), Stop)
        << c.name;
    if (c.left.empty()) {
      // A stop before the PDF is in place leaves the destination empty.
      EXPECT_TRUE(fs::is_empty(into.path())) << c.name;
    } else {
      EXPECT_EQ(tree(into / "Stop"), c.left) << c.name;
      // With no report there is nothing to check the folder against, so verify refuses.
      EXPECT_THROW(ExportBundle::verify(into / "Stop"), ExportBundle::VerificationReportError) << c.name;
    }
  }
}

std::size_t threadsRunning() {
  // Linux lists one entry per thread of this process under /proc/self/task.
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// Copies are hashed while later ones are copied; a stop in the middle returns
// with no report and no hashing thread left behind.
TEST_F(ExportWriterTest, AStopWhileCopiesAreHashedLeavesNoReportAndNoThread) {
  struct Stop {};
  using Stage = ExportBundle::WriteProgress::Stage;
  std::vector<Attachment> attachments;
  for (int k = 0; k < 10; ++k) {
    const std::string name = "large-" + std::to_string(k) + ".bin";
    // Ten 6 MiB files, each filled with its own letter.
    attachments.push_back(Attachment{.rowID = 10 + k,
                                     .fileURL = original(name, std::string(6u << 20, static_cast<char>('a' + k))),
                                     .transferName = name});
  }
  const std::vector<Message> messages = {text(1, "x", attachments)};
  // A whole export first, so that threads the rendering keeps are counted.
  ExportBundle::write(conversation, messages, options, source, destination.path(), "Whole");
  const std::size_t before = threadsRunning();

  EXPECT_THROW(ExportBundle::write(conversation, messages, options, source, destination.path(), "Stop",
                                   [](const ExportBundle::WriteProgress& progress) {
                                     // Stops once 7 attachments are done: rowIDs 10 to 16 copied,
                                     // 17 not.
                                     if (progress.stage == Stage::copying && progress.done == 7) throw Stop{};
                                   }),
               Stop);
  // The thread count is back to what it was, so the thread hashing the copies was joined before
  // the exception left write.
  EXPECT_EQ(threadsRunning(), before);
  const std::set<std::string> left = tree(destination / "Stop");
  EXPECT_FALSE(left.contains("verification.txt"));
  EXPECT_FALSE(left.contains("SHA256SUMS"));
  // 16 = 10 + 6, the seventh copy, the last one done before the stop.
  EXPECT_TRUE(left.contains("attachments/QV000002-16-large-6.bin"));
  EXPECT_FALSE(left.contains("attachments/QV000002-17-large-7.bin"));
}

// Many copies of sizes around the 1 MiB chunk: every row of the report holds
// the digest and size one thread reading the file in turn finds, in the
// writer's order.
TEST_F(ExportWriterTest, TheReportsDigestsOfManyCopiesEqualASequentialHash) {
  // Sizes around the 1 MiB chunk: empty, one byte, one short, exactly one chunk, one over, and two
  // chunks plus 5.
  const std::size_t sizes[] = {0, 1, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, (2u << 20) + 5};
  std::vector<Message> messages;
  std::vector<std::string> copies;
  for (int k = 0; k < 60; ++k) {
    const std::string name = "file-" + std::to_string(k) + ".bin";
    // The sizes cycle with k % 6, so each size occurs 10 times among the 60 files.
    std::string bytes(sizes[static_cast<std::size_t>(k) % std::size(sizes)], '\0');
    for (std::size_t b = 0; b < bytes.size(); ++b)
      bytes[b] = static_cast<char>((b * 31 + static_cast<std::size_t>(k)) % 253);
    messages.push_back(
        text(k + 1, "m", {Attachment{.rowID = 100 + k, .fileURL = original(name, bytes), .transferName = name}}));
  }
  const auto summary = ExportBundle::write(conversation, messages, options, source, destination.path(), "Many");
  ASSERT_EQ(summary.copiedAttachments, 60);

  const std::vector<std::string> report = lines(readFile(summary.folder / "verification.txt"), "\n");
  const auto header =
      std::find_if(report.begin(), report.end(), [](const std::string& line) { return line.starts_with("SHA-256  "); });
  ASSERT_NE(header, report.end());
  std::vector<std::string> listed;
  for (auto row = header + 1; row != report.end(); ++row) {
    // Fixed columns: the digest in 0–63, the size padded to 11 characters from 66, the name from
    // 78.
    const std::string name = row->substr(78);
    listed.push_back(name);
    EXPECT_EQ(row->substr(0, 64), Hashing::sha256Hex(summary.folder / name)) << name;
    EXPECT_EQ(std::stoull(row->substr(66, 11)), fs::file_size(summary.folder / name)) << name;
  }
  // 60 copies plus the PDF, messages.csv and SHA256SUMS is 63.
  ASSERT_EQ(listed.size(), 63u);  // the PDF, messages.csv, the copies, SHA256SUMS
  EXPECT_EQ(listed[0], "Many.pdf");
  EXPECT_EQ(listed[1], "messages.csv");
  EXPECT_EQ(listed.back(), "SHA256SUMS");
  for (std::size_t k = 2; k + 1 < listed.size(); ++k) {
    // Copies follow message order: the entry at index k is file k − 2 with rowID 100 + (k − 2) =
    // 98 + k. Example: k = 2 gives "-100-file-0.bin".
    EXPECT_TRUE(listed[k].ends_with("-" + std::to_string(98 + k) + "-file-" + std::to_string(k - 2) + ".bin"))
        << listed[k];
  }
}

// Every item below `root` with what it holds: a file's SHA-256, a link's
// target, nothing for a folder. Links are not followed.
std::map<std::string, std::string> contents(const fs::path& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    // The link is checked before the regular file, so a link is recorded by its target and never
    // hashed through.
    found[name] = entry.is_symlink()        ? "-> " + fs::read_symlink(entry.path()).string()
                  : entry.is_regular_file() ? Hashing::sha256Hex(entry.path())
                                            : "";
  }
  return found;
}

TEST_F(ExportWriterTest, AFolderReplacedByALinkMidExportLeavesTheFolderItLeadsToAlone) {
  using Stage = ExportBundle::WriteProgress::Stage;
  const auto photo = original("photo.jpg", "photo bytes");
  const auto notes = original("notes.txt", "note bytes");
  const std::vector<Message> messages = {text(1, "x",
                                              {Attachment{.rowID = 5, .fileURL = photo, .transferName = "photo.jpg"},
                                               Attachment{.rowID = 6, .fileURL = notes, .transferName = "notes.txt"},
                                               Attachment{.rowID = 7, .transferName = "gone.mov"}})};
  const struct {
    const char* name;
    Stage stage;
    std::size_t done;
    fs::path replaced;  // inside the export folder; empty for the folder itself
  } cases[] = {
      {"the export folder, before the copies", Stage::copying, 0, ""},
      {"the attachments folder, between the copies", Stage::copying, 1, "attachments"},
      {"the export folder, before the hashing", Stage::hashing, 0, ""},
  };
  for (const auto& c : cases) {
    TempDir into;
    // An earlier export in the same destination is what the link will lead to. Its contents are
    // recorded to prove that it stays as it was.
    ExportBundle::write(conversation, {text(1, "an earlier export")}, options, source, into.path(), "Earlier");
    const auto earlier = contents(into / "Earlier");
    // An empty `replaced` means the export folder itself.
    const fs::path replaced = c.replaced.empty() ? into / "Case" : into / "Case" / c.replaced;
    // The real folder is moved aside as "<name> moved", so it can be put back later for checking.
    const fs::path moved = replaced.parent_path() / (replaced.filename().string() + " moved");
    bool done = false;
    const ExportBundle::ProgressHandler replace = [&](const ExportBundle::WriteProgress& progress) {
      // Replaces only once, at the first progress call for the chosen stage and count.
      if (done || progress.stage != c.stage || progress.done != c.done) return;
      fs::rename(replaced, moved);
      fs::create_directory_symlink(into / "Earlier", replaced);
      done = true;
    };
    // The export still finishes without an exception after the swap.
    EXPECT_NO_THROW(ExportBundle::write(conversation, messages, options, source, into.path(), "Case", replace))
        << c.name;
    ASSERT_TRUE(done) << c.name;
    // Nothing was written into, or changed in, the earlier export the link led to.
    EXPECT_EQ(contents(into / "Earlier"), earlier) << c.name;
    // Put back where it was made, the export is whole.
    fs::remove(replaced);
    fs::rename(moved, replaced);
    const auto verification = ExportBundle::verify(into / "Case");
    EXPECT_TRUE(verification.ok) << c.name << ": " << ExportBundle::describe(verification);
    // The PDF, messages.csv, two copies, attachments-missing.csv and SHA256SUMS.
    EXPECT_EQ(verification.files.size(), 6u) << c.name;  // SHA256SUMS among them
  }
}

// A Messages folder whose attachment paths were placed while a folder of
// Attachments was real, and which a link replaces before the export reads it.
class ExportWriterConfinementTest : public ExportWriterTest {
 protected:
  // Builds a Messages folder with photo and notes under Attachments/ab and an empty Other folder.
  // Outside it, a different photo (PNG) and notes whose text must never show up in an export.
  // source.messagesFolder tells the export which folder its files have to stay within.
  ExportWriterConfinementTest() {
    fs::create_directories(messagesFolder / "Attachments/ab");
    fs::create_directories(messagesFolder / "Other");
    fs::create_directories(outside);
    testing::writeImage(messagesFolder / "Attachments/ab/photo.jpg", 64, 48, "jpeg");
    fixtures::MessagesFolderWriter::writeRaw(messagesFolder / "Attachments/ab/notes.txt", "inside notes");
    testing::writeImage(outside / "photo.jpg", 64, 48, "png");
    fixtures::MessagesFolderWriter::writeRaw(outside / "notes.txt", "OUTSIDE SECRET");
    source.messagesFolder = messagesFolder;
  }

  // Both attachment paths go through Attachments/<folder>, so swapping that folder decides where
  // the paths lead.
  std::vector<Message> photoAndNotes(const std::string& folder) {
    return {text(1, "files",
                 {Attachment{.rowID = 1,
                             .fileURL = messagesFolder / "Attachments" / folder / "photo.jpg",
                             .transferName = "photo.jpg",
                             .mimeType = "image/jpeg"},
                  Attachment{.rowID = 2,
                             .fileURL = messagesFolder / "Attachments" / folder / "notes.txt",
                             .transferName = "notes.txt"}})};
  }

  const fs::path messagesFolder = sources / "Messages";
  const fs::path outside = sources / "Elsewhere";
};

TEST_F(ExportWriterConfinementTest, AFolderSwappedForALinkOutsideIsNeitherCopiedNorDrawn) {
  const auto messages = photoAndNotes("ab");
  // The real folder is moved away, and a link to the folder outside takes its place, after the
  // paths were made.
  fs::rename(messagesFolder / "Attachments/ab", messagesFolder / "Attachments/ab-real");
  fs::create_symlink(outside, messagesFolder / "Attachments/ab");

  const auto summary = write(messages);
  EXPECT_EQ(summary.copiedAttachments, 0);
  EXPECT_EQ(summary.unavailableAttachments, 2);
  // The outside photo is not drawn in the PDF either.
  EXPECT_EQ(summary.result.embeddedImageCount, 0);
  EXPECT_FALSE(fs::exists(summary.folder / "attachments"));
  EXPECT_EQ(readFile(summary.folder / "attachments-missing.csv"),
            "message_id,attachment_id,filename,reason\r\n"
            "1,1,photo.jpg,File location not recognized in the selected Messages folder\r\n"
            "1,2,notes.txt,File location not recognized in the selected Messages folder\r\n");
  for (const auto& entry : fs::recursive_directory_iterator(summary.folder)) {
    if (entry.is_regular_file()) {
      // No file of the export holds the outside notes' text.
      EXPECT_EQ(readFile(entry.path()).find("OUTSIDE SECRET"), std::string::npos) << entry;
    }
  }
}

TEST_F(ExportWriterConfinementTest, LinksThatStayInsideTheFolderAreFollowed) {
  fixtures::MessagesFolderWriter::writeRaw(messagesFolder / "Other/notes.txt", "notes kept elsewhere");
  fs::copy_file(messagesFolder / "Attachments/ab/photo.jpg", messagesFolder / "Other/photo.jpg");
  // A relative and an absolute link, both leading to Other inside the Messages folder.
  fs::create_symlink("../Other", messagesFolder / "Attachments/relative");
  fs::create_symlink(messagesFolder / "Other", messagesFolder / "Attachments/absolute");
  for (const char* folder : {"ab", "relative", "absolute"}) {
    const auto summary = write(photoAndNotes(folder), folder);
    // Each of the three routes copies both files and draws the photo.
    EXPECT_EQ(summary.copiedAttachments, 2) << folder;
    EXPECT_EQ(summary.result.embeddedImageCount, 1) << folder;
  }
}

TEST_F(ExportWriterConfinementTest, ADestinationInTheMessagesFolderIsRefusedBeforeAnythingIsWritten) {
  // A link that looks like it is outside but leads into the Messages folder.
  fs::create_symlink(messagesFolder / "Other", destination / "looks-outside");
  const auto before = tree(sources.path());
  // The Messages folder itself, a folder inside it that does not exist yet, the link, and a path
  // below the link: all refused.
  for (const fs::path& into : {messagesFolder, messagesFolder / "Exports", destination / "looks-outside",
                               destination / "looks-outside" / "deeper"}) {
    EXPECT_THROW_MSG(ExportBundle::write(conversation, photoAndNotes("ab"), options, source, into, "Case"),
                     ExportBundle::Refusal, ::testing::HasSubstr("Messages folder"))
        << into;
  }
  // The refusal comes before anything is written into the sources.
  EXPECT_EQ(tree(sources.path()), before);
  // Beside the Messages folder is fine.
  EXPECT_EQ(ExportBundle::write(conversation, photoAndNotes("ab"), options, source, sources / "Messages 2", "Case")
                .copiedAttachments,
            2);
}

TEST_F(ExportWriterTest, ALongBatesPrefixShortensTheDisplayNameAndKeepsNumberIdAndExtension) {
  options.batesPrefix = std::string(100, 'P');
  const auto video = original("clip.mov", "video bytes");
  const auto photo = original("photo.jpg", "photo bytes");
  const std::string longName(150, 'n');
  const std::vector<Message> messages = {text(
      1, "x",
      {Attachment{.rowID = 812, .fileURL = video, .transferName = longName + ".mov", .mimeType = "video/quicktime"},
       Attachment{.rowID = 813, .fileURL = photo, .transferName = longName + ".jpg"},
       Attachment{.rowID = 814, .fileURL = photo, .transferName = std::string(150, 'x')}})};
  const auto summary = write(messages);
  ASSERT_EQ(summary.copiedAttachments, 3);
  const std::string bates = options.batesNumber(summary.result.pageForMessage.at(1));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(summary.folder / "attachments")) {
    names.insert(entry.path().filename().string());
  }
  // Bates number + "-812-" + as much of the name as fits + the extension, within 120 characters.
  const std::size_t room = 120 - (100 + 10);  // the prefix and the longest number of any page
  const std::set<std::string> expected = {
      bates + "-812-" + std::string(room - 5 - 4, 'n') + ".mov",
      bates + "-813-" + std::string(room - 5 - 4, 'n') + ".jpg",
      bates + "-814-" + std::string(room - 5, 'x'),
  };
  EXPECT_EQ(names, expected);
  // The PDF's note names the same copy.
  const PDFExporter exporter(conversation, messages, options, source);
  std::string notes;
  // Collects the text of every line of the built transcript items, with withoutIsolates applied to
  // each line.
  for (const auto& item : pdf::buildItems(exporter).items) {
    for (const auto& line : item.kind.lines) notes += testing::withoutIsolates(line.text());
  }
  const std::string videoCopy = bates + "-812-" + std::string(room - 9, 'n') + ".mov";
  // The note quotes the copy's name without the Bates number, in curly quotes.
  EXPECT_NE(notes.find("\u201C" + videoCopy.substr(bates.size()) + "\u201D"), std::string::npos) << notes;
}

TEST_F(ExportWriterTest, APrefixThatLeavesNoRoomForTheNumberAndIdIsRefusedBeforeAnythingIsWritten) {
  const auto photo = original("photo.jpg", "photo bytes");
  const std::vector<Message> messages = {
      text(1, "x",
           {Attachment{.rowID = 812, .fileURL = photo, .transferName = "photo.jpg"},
            Attachment{.rowID = 813, .fileURL = photo, .transferName = "photo.jpg"}})};
  // 120 characters less the longest page number (10 digits) and "-812".
  const std::size_t longest = 120 - 10 - 4;
  // Far over the limit: refused with a message that states the limit, and nothing is written.
  options.batesPrefix = std::string(135, 'P');
  EXPECT_THROW_MSG(write(messages), ExportBundle::Refusal,
                   ::testing::HasSubstr("at most " + std::to_string(longest) + " characters"))
      << "a 135-character prefix";
  EXPECT_TRUE(fs::is_empty(destination.path()));

  options.batesPrefix = std::string(longest + 1, 'P');
  // One character over is refused as well.
  EXPECT_THROW(write(messages), ExportBundle::Refusal);
  options.batesPrefix = std::string(longest, 'P');
  const auto summary = write(messages);
  EXPECT_EQ(summary.copiedAttachments, 2);
  const std::string bates = options.batesNumber(summary.result.pageForMessage.at(1));
  // At the limit there is no room for a dash, name or extension, so copies are named by Bates
  // number and rowID alone.
  EXPECT_EQ(tree(summary.folder / "attachments"), (std::set<std::string>{bates + "-812", bates + "-813"}));
  // Without attachments to name, the prefix is no obstacle.
  options.batesPrefix = std::string(135, 'P');
  // The prefix only limits attachment names, so an export without attachments goes through with a
  // prefix that is too long.
  EXPECT_EQ(write({text(1, "x")}, "Plain").copiedAttachments, 0);
}

}  // namespace
}  // namespace quorvel
