// Court-ready export folders end to end: a PDF split under a size limit, the
// report's digest, the write-ahead log's digest, and checking a folder
// against its report after it was tampered with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <thread>

#include "ExpectThrow.h"
#include "FixtureFolder.h"
#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/ExportVerification.h"
#include "QuorvelKit/Hashing.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/Timestamp.h"
#include "ShellCommands.h"
#include "TestImages.h"
#include "TestTimeAuthority.h"
#include "support/FileDescriptor.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Status = ExportBundle::FileCheck::Status;

// Runs pdftotext on the file and returns its text. With -layout each printed line stays one text
// line, and with "-" the text goes to standard output, which runCommand returns. The path goes
// through quoted, so names with spaces reach the command whole.
std::string pdfText(const fs::path& file) { return runCommand("pdftotext -layout " + quoted(file) + " -"); }

// Returns the whole line that begins with `start`, without its newline, or "" when there is none.
// Only a match right after a newline counts, so a match in the middle of a line is skipped, and so
// is one on the very first line of the text. Example: for "Title\nPDF files:  2 (x)\nEnd" and "PDF
// files:", the match is at 5, and the line runs from 6 up to the next newline. If the line is the
// last and has no newline, find gives npos and substr takes the rest of the text.
std::string lineStartingWith(const std::string& text, const std::string& start) {
  const std::size_t at = text.find("\n" + start);
  if (at == std::string::npos) return "";
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// `folder` copied, changed by `tamper`, and checked.
ExportBundle::Verification verifyTamperedCopy(const fs::path& folder,
                                              const std::function<void(const fs::path&)>& tamper) {
  // Each call copies into its own scratch folder. Cases therefore never see each other's changes,
  // and `folder` stays the untouched reference that later cases copy again and compare against.
  TempDir scratch;
  const fs::path copy = scratch / "Exhibit";
  fs::copy(folder, copy, fs::copy_options::recursive);
  tamper(copy);
  return ExportBundle::verify(copy);
}

// The exit status of `checker` run on SHA256SUMS in `folder`.
int checkerStatus(const fs::path& folder, const std::string& checker) {
  // Runs from inside the folder because SHA256SUMS names files relative to it. The checker's
  // output is thrown away. `echo $?` prints its exit status, which stoi parses, so 0 means every
  // listed digest matched.
  return std::stoi(runCommand("cd " + quoted(folder) + " && " + checker + " SHA256SUMS >/dev/null 2>&1; echo $?"));
}

// Checks `folder` while a second thread, as soon as verification.txt is
// opened, renames `replacement` over it: someone racing the checker. A
// checker that opens the report again by its name and gets stuck on a FIFO
// is released after a while (the FIFO's writing end opened and closed once,
// so the FIFO reads as empty) rather than left hanging.
std::optional<ExportBundle::Verification> verifySwappingTheReportOnOpen(const fs::path& folder,
                                                                        const fs::path& replacement) {
  // Used only when the report was swapped and verify has not finished: the longest the swapper
  // waits before it opens the FIFO for writing.
  constexpr int kReleaseAfterMilliseconds = 30'000;
  const fs::path report = folder / "verification.txt";
  // Watches the report itself for IN_OPEN, so the first open of verification.txt by the checker
  // wakes the swapper. The event is never read, because a single poll is all that is needed.
  const detail::FileDescriptor watch(::inotify_init1(IN_CLOEXEC));
  // Setup failures are recorded as test failures, and nullopt tells the caller, which asserts on
  // the result.
  if (!watch || ::inotify_add_watch(watch.get(), report.c_str(), IN_OPEN) < 0) {
    ADD_FAILURE() << "cannot watch " << report;
    return std::nullopt;
  }
  // This pipe carries no data. The main thread closes the writing end once verify returns, and
  // that wakes the swapper's poll on the reading end, whether it is waiting for the open or for
  // the release.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return std::nullopt;
  }
  const detail::FileDescriptor doneReading(ends[0]);
  detail::FileDescriptor doneWriting(ends[1]);
  // Captures by reference. This is sound only because the thread is joined before any of these
  // locals go out of scope.
  std::thread swapper([&] {
    pollfd waits[] = {{watch.get(), POLLIN, 0}, {doneReading.get(), POLLIN, 0}};
    // Goes on only if exactly one descriptor is ready and it is the inotify one. If verify
    // finished without ever opening the report, only the closed pipe is ready, and the report is
    // left as it was.
    if (::poll(waits, 2, -1) != 1 || !(waits[0].revents & POLLIN)) return;
    // rename replaces the directory entry in one step. A descriptor the checker already holds
    // still reads the doctored bytes, while any open by name from now on gets the replacement.
    fs::rename(replacement, report);
    pollfd done{doneReading.get(), POLLIN, 0};
    // poll gives 0 only on timeout, that is, when verify has not signalled its end within 30
    // seconds.
    if (::poll(&done, 1, kReleaseAfterMilliseconds) == 0) {
      // Opening a FIFO for writing with O_NONBLOCK succeeds only while a reader has it open.
      // Closing it at once at the end of the scope gives that reader end of file, so a checker
      // blocked on the FIFO is released. With no reader the open fails and nothing happens. On a
      // plain file, opening without O_TRUNC leaves its bytes unchanged.
      const detail::FileDescriptor writer(::open(report.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
  });
  std::optional<ExportBundle::Verification> found;
  try {
    // An exception from verify is turned into a test failure instead of passing through, so the
    // pipe is still closed and the thread still joined below.
    found = ExportBundle::verify(folder);
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
  }
  // Must come before join. Without it, a swapper still waiting with an infinite timeout, because
  // the report was never opened, would never return, and join would hang.
  doneWriting.close();
  swapper.join();
  return found;
}

// A conversation of a photo a day, written as a Messages folder.
class CourtExportTest : public ::testing::Test {
 protected:
  // `wal` selects a fixture that keeps a write-ahead log. The one handle and the one chat, both
  // with rowID 1, are what every message added later points to through handleID 1 and chatIDs {1}.
  explicit CourtExportTest(bool wal = false) : f(SchemaKind::current, wal) {
    f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
    f.db.add(ChatRow{.rowID = 1, .identifier = "+15551230001", .handleIDs = {1}});
  }

  // For each i, writes a 900×700 JPEG at Attachments/p<i>/IMG_<i>.jpeg and adds message i, dated i
  // days (i × 86400 s) after f.date(0), with attachment row 100 + i linked to it. Example i = 2:
  // file p2/IMG_2.jpeg, message 2 with guid "G2", attachment 102.
  void addPhotos(int count) {
    for (int i = 1; i <= count; ++i) {
      const std::string name = "p" + std::to_string(i) + "/IMG_" + std::to_string(i) + ".jpeg";
      writeImage(f.folder() / "Attachments" / name, 900, 700, "jpeg");
      f.db.add(MessageRow{.rowID = i,
                          .guid = "G" + std::to_string(i),
                          .text = "photo " + std::to_string(i),
                          .handleID = 1,
                          .date = f.date(i * 86400),
                          .chatIDs = {1}});
      f.db.add(AttachmentRow{.rowID = 100 + i,
                             .filename = "~/Library/Messages/Attachments/" + name,
                             .transferName = "IMG_" + std::to_string(i) + ".jpeg",
                             .mimeType = "image/jpeg",
                             .uti = "public.jpeg",
                             .totalBytes = 1,
                             .messageIDs = {i}});
    }
  }

  // Opens the fixture's library again, takes its first conversation and exports all of its
  // messages under the name "Exhibit". The time zone is always set to New York, whatever `options`
  // holds. Calls within one test share `destination`, so later exports get a numbered folder,
  // which is why tests read the folder from the returned summary.
  ExportBundle::Summary exportAll(ExportOptions options = {}) {
    MessagesLibrary library(f.folder());
    const Conversation conversation = library.conversations().at(0);
    options.timeZone = "America/New_York";
    return ExportBundle::write(conversation, library.messages(conversation), options, SourceInfo(library),
                               destination.path(), "Exhibit");
  }

  // Tests close it before exporting, so the rows reach chat.db. The WAL test leaves it open so
  // that its rows stay in chat.db-wal.
  FixtureFolder f;
  TempDir destination;
};

TEST_F(CourtExportTest, ASplitExportListsEveryPartWithItsBatesRange) {
  addPhotos(8);
  f.close();
  const auto whole = exportAll();
  // Half the size of the single PDF, so the same pages cannot fit in one file and the split must
  // make at least two parts.
  const std::int64_t limit = static_cast<std::int64_t>(fs::file_size(whole.pdfURL)) / 2;
  ExportOptions options;
  options.maxPDFBytes = limit;
  const auto split = exportAll(options);
  ASSERT_GE(split.pdfURLs.size(), 2u);
  EXPECT_EQ(split.pdfURL, split.pdfURLs.front());
  // Once split, no single Exhibit.pdf is written beside the parts.
  EXPECT_FALSE(fs::exists(split.folder / "Exhibit.pdf"));

  const std::string report = readFile(split.folder / "verification.txt");
  const std::string n = std::to_string(split.pdfURLs.size());
  std::string ranges;
  std::string previousLast;
  for (std::size_t k = 0; k < split.pdfURLs.size(); ++k) {
    const fs::path& part = split.pdfURLs[k];
    // Parts are numbered from 1 with the total, for example "Exhibit (part 2 of 3).pdf" for k = 1
    // of three.
    EXPECT_EQ(part.filename(), "Exhibit (part " + std::to_string(k + 1) + " of " + n + ").pdf");
    EXPECT_LE(static_cast<std::int64_t>(fs::file_size(part)), limit);
    // The first and last footers of the part name its Bates range.
    const std::string text = pdfText(part);
    std::vector<std::string> bates;
    // Every "QV0" in the text is taken as an 8-character Bates number, and the search steps 8 past
    // each. Example: "QV000003" gives substr(2) = "000003", which stoi reads as 3.
    for (std::size_t at = 0; (at = text.find("QV0", at)) != std::string::npos; at += 8)
      bates.push_back(text.substr(at, 8));
    ASSERT_FALSE(bates.empty());
    // Each part starts on the number right after the previous part's last, so no page is lost or
    // repeated at a split.
    if (!previousLast.empty()) {
      EXPECT_EQ(std::stoi(bates.front().substr(2)), std::stoi(previousLast.substr(2)) + 1);
    }
    previousLast = bates.back();
    // Builds the list as "first to last" per part, joined by ", ". The first part has no leading
    // separator.
    ranges += (k ? ", " : "") + bates.front() + " to " + bates.back();
    // Listed in order where the single PDF stood, with its own digest.
    EXPECT_NE(report.find(Hashing::sha256Hex(part) + "  "), std::string::npos);
  }
  // The last part ends on the same Bates number as the unsplit export, so both cover the same
  // pages.
  EXPECT_EQ(previousLast, whole.result.lastBates);
  // The label is padded to 19 characters, then comes the count and, in parentheses, each part's
  // range in order.
  EXPECT_EQ(lineStartingWith(report, "PDF files:"), "PDF files:         " + n + " (" + ranges + ")");
  // The "PDF files:" line has to come directly after the "Pages:" line.
  EXPECT_NE(report.find(lineStartingWith(report, "Pages:") + "\nPDF files:"), std::string::npos);
  // The digest returned by write equals the digest of the report that is on disk.
  EXPECT_EQ(split.reportSHA256, Hashing::sha256Hex(split.folder / "verification.txt"));
  EXPECT_TRUE(ExportBundle::verify(split.folder).ok);

  // Without a limit, or within it, nothing of that.
  EXPECT_EQ(lineStartingWith(readFile(whole.folder / "verification.txt"), "PDF files:"), "");
  // (The cover's date differs from run to run, so the limit leaves room.)
  options.maxPDFBytes = static_cast<std::int64_t>(fs::file_size(whole.pdfURL)) + 1000;
  const auto fits = exportAll(options);
  EXPECT_EQ(fits.pdfURLs, std::vector<fs::path>{fits.folder / "Exhibit.pdf"});
  EXPECT_EQ(lineStartingWith(readFile(fits.folder / "verification.txt"), "PDF files:"), "");
}

TEST_F(CourtExportTest, APageOverTheLimitFailsBeforeAnythingIsWritten) {
  addPhotos(2);
  f.close();
  ExportOptions options;
  options.maxPDFBytes = 10'000;
  // A limit below the size of one photo page cannot be met by splitting, so write throws, and the
  // empty destination shows that the check runs before any folder or file is made.
  EXPECT_THROW(exportAll(options), PageTooLargeError);
  EXPECT_TRUE(fs::is_empty(destination.path()));
}

// An untouched export, and the same export after each kind of tampering.
TEST_F(CourtExportTest, VerifyFindsEveryChangeToTheFolder) {
  addPhotos(2);
  f.close();
  const auto summary = exportAll();
  const fs::path folder = summary.folder;
  // An unchanged export is the reference for every tampering case below. Its digest also has to
  // equal the one write returned.
  const auto untouched = ExportBundle::verify(folder);
  EXPECT_TRUE(untouched.ok);
  EXPECT_TRUE(untouched.unlisted.empty());
  EXPECT_EQ(untouched.reportSHA256, summary.reportSHA256);
  ASSERT_EQ(untouched.files.size(), 5u);  // PDF, messages.csv, two photos, SHA256SUMS
  EXPECT_EQ(untouched.files[0].file, "Exhibit.pdf");
  EXPECT_EQ(untouched.files[4].file, "SHA256SUMS");
  // The report's row for SHA256SUMS matches the SHA256SUMS file on disk.
  EXPECT_EQ(untouched.checksumList, ExportBundle::ChecksumListStatus::agrees);
  EXPECT_EQ(ExportBundle::describe(untouched), "Every file listed in verification.txt matches it (5 files).");

  // The checkers the receiving side has agree: all pass untouched, and one
  // changed byte in any listed file fails both.
  if (haveTools("sha256sum shasum")) {
    // Two common checkers. --strict makes sha256sum fail on badly formatted lines as well as on
    // wrong digests.
    const std::vector<std::string> checkers = {"sha256sum -c --strict", "shasum -a 256 -c"};
    for (const std::string& checker : checkers) EXPECT_EQ(checkerStatus(folder, checker), 0) << checker;
    // Stops before the last listed file, SHA256SUMS. That file is the list both checkers read, not
    // a file they check.
    for (std::size_t i = 0; i + 1 < untouched.files.size(); ++i) {
      SCOPED_TRACE(untouched.files[i].file);
      // Each file is changed in a fresh copy, so each run flips exactly one byte in one file.
      TempDir scratch;
      fs::copy(folder, scratch.path(), fs::copy_options::recursive);
      std::fstream file(scratch / untouched.files[i].file, std::ios::in | std::ios::out | std::ios::binary);
      file.seekg(20);
      const char was = static_cast<char>(file.get());
      file.seekp(20);
      // XOR with 1 always gives a different byte at offset 20 and keeps the size, so only the
      // digest can tell.
      file.put(static_cast<char>(was ^ 0x01));
      file.close();
      for (const std::string& checker : checkers) EXPECT_NE(checkerStatus(scratch.path(), checker), 0) << checker;
    }
  }

  // The table lists the PDF, then messages.csv, then the copies, so entry 2 is the first photo
  // copy.
  const std::string photo = untouched.files[2].file;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> tamper;
    // An empty `file` means every listed file should stay ok, as when a file is only added.
    std::string file;  // the listed file expected not ok, if any
    Status status;
    std::vector<std::string> unlisted;
  };
  const std::vector<Case> cases = {
      {"one changed byte",
       [&](const fs::path& copy) {
         std::fstream file(copy / photo, std::ios::in | std::ios::out | std::ios::binary);
         // Overwrites one byte at offset 100 in place; the file keeps its size.
         file.seekp(100);
         file.put('\x55');
       },
       photo,
       Status::changed,
       {}},
      {"same size, different content",
       [](const fs::path& copy) {
         std::string csv = readFile(copy / "messages.csv");
         // Flips the low bit of the third byte from the end, just before the final "\r\n", so the
         // size stays the same and only the digest changes.
         csv[csv.size() - 3] ^= 1;
         // The whole text is rewritten through a fresh ofstream, which truncates, so the file
         // keeps its old length.
         std::ofstream(copy / "messages.csv", std::ios::binary) << csv;
       },
       "messages.csv",
       Status::changed,
       {}},
      {"removed file", [&](const fs::path& copy) { fs::remove(copy / photo); }, photo, Status::missing, {}},
      {"added file",
       [](const fs::path& copy) { std::ofstream(copy / "attachments/extra.txt") << "x"; },
       "",
       Status::ok,
       {"attachments/extra.txt"}},
      {"file replaced by a link to the original",
       [&](const fs::path& copy) {
         // The link leads to the untouched original with identical bytes, yet the case expects
         // `changed`: a listed name that is a link does not pass as the file.
         fs::remove(copy / "messages.csv");
         fs::create_symlink(folder / "messages.csv", copy / "messages.csv");
       },
       "messages.csv",
       Status::changed,
       {}},
      {"file replaced by a FIFO",
       [&](const fs::path& copy) {
         // A FIFO in place of the photo has to be reported as changed, and verify must return
         // without waiting for a writer.
         fs::remove(copy / photo);
         ASSERT_EQ(::mkfifo((copy / photo).c_str(), 0600), 0);
       },
       photo,
       Status::changed,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = verifyTamperedCopy(folder, c.tamper);
    EXPECT_FALSE(found.ok);
    EXPECT_EQ(found.unlisted, c.unlisted);
    for (const auto& check : found.files) {
      // Every listed file except the tampered one must still be ok, so one change is never spread
      // to other rows.
      EXPECT_EQ(check.status, check.file == c.file ? c.status : Status::ok) << check.file;
    }
    // Only the folder was changed, never the report, so its digest stays the certified one.
    EXPECT_EQ(found.reportSHA256, untouched.reportSHA256);
    EXPECT_NE(ExportBundle::describe(found).find("does not match verification.txt"), std::string::npos);
  }

  // SHA256SUMS against the report: absent in an export made before there was
  // one, which still passes; changed along with its own row, it disagrees.
  const std::string report = readFile(folder / "verification.txt");
  // Rows begin with the file's 64-character hex digest, so the SHA256SUMS row can be found by that
  // digest at the start of a line.
  const std::string sumsRow = lineStartingWith(report, Hashing::sha256Hex(folder / "SHA256SUMS"));
  ASSERT_FALSE(sumsRow.empty());
  struct SumsCase {
    const char* what;
    std::function<void(const fs::path&)> tamper;
    bool ok;
    ExportBundle::ChecksumListStatus status;
  };
  const std::vector<SumsCase> sumsCases = {
      {"an older export",
       [&](const fs::path& copy) {
         fs::remove(copy / "SHA256SUMS");
         std::string older = report;
         // Removes the row together with its newline (+1), so the table looks as if it never
         // listed SHA256SUMS.
         older.erase(older.find(sumsRow), sumsRow.size() + 1);
         std::ofstream(copy / "verification.txt", std::ios::binary | std::ios::trunc) << older;
       },
       true, ExportBundle::ChecksumListStatus::absent},
      {"a SHA256SUMS with a line less, its row changed to match",
       [&](const fs::path& copy) {
         const std::string sums = readFile(copy / "SHA256SUMS");
         // Drops the first line of SHA256SUMS, that is, the entry for the PDF.
         std::ofstream(copy / "SHA256SUMS", std::ios::binary | std::ios::trunc) << sums.substr(sums.find('\n') + 1);
         const std::string size = std::to_string(fs::file_size(copy / "SHA256SUMS"));
         std::string changed = report;
         changed.replace(
             changed.find(sumsRow), sumsRow.size(),
             Hashing::sha256Hex(copy / "SHA256SUMS") + "  " + size + std::string(12 - size.size(), ' ') + "SHA256SUMS");
         std::ofstream(copy / "verification.txt", std::ios::binary | std::ios::trunc) << changed;
       },
       false, ExportBundle::ChecksumListStatus::disagrees},
  };
  for (const SumsCase& c : sumsCases) {
    SCOPED_TRACE(c.what);
    const auto found = verifyTamperedCopy(folder, c.tamper);
    EXPECT_EQ(found.ok, c.ok) << ExportBundle::describe(found);
    EXPECT_EQ(found.checksumList, c.status);
    EXPECT_TRUE(found.unlisted.empty());
  }
}

// The digest `verify` gives for verification.txt is of the very bytes it
// checked the folder against, although the report is swapped after it was
// opened: a doctored report cannot borrow the certified report's digest.
TEST_F(CourtExportTest, TheReportsDigestIsOfTheBytesTheFolderWasCheckedAgainst) {
  addPhotos(1);
  f.close();
  const auto summary = exportAll();
  const fs::path folder = summary.folder;
  const std::string certified = readFile(folder / "verification.txt");

  // messages.csv altered, and a report doctored to list it as altered, laid
  // out as before there was a SHA256SUMS; filler lines ahead of the table
  // make the report take a while to read.
  const std::string csvRow = lineStartingWith(certified, Hashing::sha256Hex(folder / "messages.csv"));
  ASSERT_FALSE(csvRow.empty());
  // Appending "\r\n" changes both the digest and the size of messages.csv, and the doctored row
  // below is built to match these new values.
  std::ofstream(folder / "messages.csv", std::ios::binary | std::ios::app) << "\r\n";
  const std::string size = std::to_string(fs::file_size(folder / "messages.csv"));
  std::string doctored = certified;
  doctored.replace(
      doctored.find(csvRow), csvRow.size(),
      Hashing::sha256Hex(folder / "messages.csv") + "  " + size + std::string(12 - size.size(), ' ') + "messages.csv");
  // The SHA256SUMS row and file are removed, so the doctored report reads as the older layout,
  // with no checksum list that could disagree with the altered CSV.
  const std::string sumsRow = lineStartingWith(doctored, Hashing::sha256Hex(folder / "SHA256SUMS"));
  ASSERT_FALSE(sumsRow.empty());
  doctored.erase(doctored.find(sumsRow), sumsRow.size() + 1);
  fs::remove(folder / "SHA256SUMS");
  std::string filler;
  // 32 × 1024 lines of 1024 bytes, about 32 MiB, so reading the report takes long enough for the
  // swap to land while it is read. They go after the first line, so the report still begins as a
  // report.
  for (int i = 0; i < 32 * 1024; ++i) filler += std::string(1023, '.') + "\n";
  doctored.insert(doctored.find('\n') + 1, filler);

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  // The certified report is the replacement a checker reading by name would wrongly hash; the FIFO
  // is one that would block such a checker.
  const std::vector<Case> cases = {
      {"the certified report", [&](const fs::path& at) { std::ofstream(at, std::ios::binary) << certified; }},
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir scratch;
    // Written again in every case, because the previous case's rename replaced it and the end of
    // that case removed it.
    std::ofstream(folder / "verification.txt", std::ios::binary | std::ios::trunc) << doctored;
    const std::string doctoredSHA256 = Hashing::sha256Hex(folder / "verification.txt");
    c.make(scratch / "replacement");
    const auto found = verifySwappingTheReportOnOpen(folder, scratch / "replacement");
    ASSERT_TRUE(found);
    // The replacement is gone only if the swapper renamed it, which happens only after the report
    // was opened.
    EXPECT_FALSE(fs::exists(scratch / "replacement")) << "the report was never opened";
    // The doctored report matches the altered folder, so verify passes as long as it reads one and
    // the same report throughout.
    EXPECT_TRUE(found->ok) << ExportBundle::describe(*found);
    EXPECT_EQ(found->reportSHA256, doctoredSHA256);
    EXPECT_NE(found->reportSHA256, summary.reportSHA256);
    fs::remove(folder / "verification.txt");
  }
}

TEST_F(CourtExportTest, AReportThatCannotBeTrustedIsRefusedInWords) {
  addPhotos(1);
  f.close();
  const fs::path folder = exportAll().folder;
  const std::string report = readFile(folder / "verification.txt");
  // rfind starts at size − 2, which skips the report's final newline, so this is the whole last
  // row including its newline.
  const std::string lastRow = report.substr(report.rfind('\n', report.size() - 2) + 1);
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"cut in its last row", report.substr(0, report.size() - 10), "its last line is cut short"},
      {"cut in a row, at a line end", report.substr(0, report.size() - lastRow.size() + 70) + "\n",
       "is not a row of the table of files"},
      {"cut before the table", report.substr(0, report.find("SHA-256  ")), "it has no table of files"},
      {"empty", "", "it is empty"},
      {"another file", "hello\n", "does not begin with"},
      {"a name leading out", report + std::string(64, 'a') + "  1           ../../etc/passwd\n",
       "names a file outside the export folder"},
      {"an absolute name", report + std::string(64, 'a') + "  1           /etc/passwd\n",
       "names a file outside the export folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder / "verification.txt", std::ios::binary | std::ios::trunc) << c.text;
    // Each broken report is refused by an exception whose message says in words what is wrong.
    EXPECT_THROW_MSG(ExportBundle::verify(folder), ExportBundle::VerificationReportError,
                     ::testing::HasSubstr(c.message));
  }
  // A report cut exactly after a whole row leaves that file unlisted.
  std::ofstream(folder / "verification.txt", std::ios::binary | std::ios::trunc)
      << report.substr(0, report.size() - lastRow.size());
  const auto cut = ExportBundle::verify(folder);
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.unlisted.size(), 1u);

  // A report that is no plain file is refused without waiting for a writer.
  fs::remove(folder / "verification.txt");
  // A FIFO has to be refused at once; a checker that opened it to read would block here.
  ASSERT_EQ(::mkfifo((folder / "verification.txt").c_str(), 0600), 0);
  EXPECT_THROW_MSG(ExportBundle::verify(folder), ExportBundle::VerificationReportError,
                   ::testing::HasSubstr("is not a plain file"));

  fs::remove(folder / "verification.txt");
  // No report at all, and then a folder that does not exist: both refused with the same error
  // type.
  EXPECT_THROW(ExportBundle::verify(folder), ExportBundle::VerificationReportError);
  EXPECT_THROW(ExportBundle::verify(folder / "nothing here"), ExportBundle::VerificationReportError);
}

// What is made from the report after the export stands beside it unlisted,
// and a timestamp reply is checked against the report's digest.
TEST_F(CourtExportTest, ATimestampReplyBesideTheReportIsChecked) {
  TestTimeAuthority authority;
  // The test authority depends on openssl; without it the test is skipped, not failed.
  if (!authority.ready()) GTEST_SKIP() << "openssl could not make the test authority";
  addPhotos(1);
  f.close();
  const auto summary = exportAll();
  const fs::path folder = summary.folder;
  // The request is made over the digest write returned, so the reply vouches for that exact
  // report.
  const std::string request = Timestamp::request(summary.reportSHA256);
  const auto reply = authority.reply(request);
  ASSERT_TRUE(reply);
  std::ofstream(folder / "verification.tsq", std::ios::binary) << request;
  std::ofstream(folder / "verification.tsr", std::ios::binary) << *reply;
  // The request, the reply and a signed declaration are made after the export and are not in its
  // table. Even so, the assertion below expects them not to be reported as unlisted.
  std::ofstream(folder / "declaration.txt", std::ios::binary) << "signed";

  // With the CA file the reply's signature is checked, and its status is verified.
  const auto checked = ExportBundle::verify(folder, authority.caFile());
  EXPECT_TRUE(checked.ok) << ExportBundle::describe(checked);
  EXPECT_TRUE(checked.unlisted.empty());
  ASSERT_TRUE(checked.timestamp);
  EXPECT_EQ(checked.timestamp->status, Timestamp::ReplyCheck::Status::verified) << checked.timestamp->problem;
  // Without a CA the time is still read from the reply and has to equal the checked one, but its
  // description says the signature was not checked.
  const auto unchecked = ExportBundle::verify(folder);
  EXPECT_TRUE(unchecked.ok);
  ASSERT_TRUE(unchecked.timestamp);
  EXPECT_EQ(unchecked.timestamp->time, checked.timestamp->time);
  EXPECT_EQ(ExportBundle::describe(*unchecked.timestamp), "verification.tsr states that verification.txt existed at " +
                                                              Timestamp::utcText(*checked.timestamp->time) +
                                                              "; signature not checked.");

  // The same files under a report changed afterwards: the reply no longer
  // vouches for it, with the CA or without.
  std::string report = readFile(folder / "verification.txt");
  // Replaces the 12 characters of "Exported by:" with a longer text. The listed files still match,
  // but the report's digest no longer matches the one the reply was made for.
  report.replace(report.find("Exported by:"), 12, "Exported by:       someone else,");
  std::ofstream(folder / "verification.txt", std::ios::binary | std::ios::trunc) << report;
  // Both with and without the CA, the reply fails, and so does the whole verification.
  for (const auto& ca : {std::optional<fs::path>(authority.caFile()), std::optional<fs::path>()}) {
    const auto changed = ExportBundle::verify(folder, ca);
    EXPECT_FALSE(changed.ok);
    ASSERT_TRUE(changed.timestamp);
    EXPECT_EQ(changed.timestamp->status, Timestamp::ReplyCheck::Status::failed);
    EXPECT_NE(ExportBundle::describe(changed).find("the timestamp in verification.tsr fails"), std::string::npos);
  }

  // Beside nothing but the report: no timestamp to speak of.
  fs::remove(folder / "verification.tsr");
  // With no .tsr beside the report, verify reports no timestamp, even though the .tsq is still
  // there.
  EXPECT_FALSE(ExportBundle::verify(folder).timestamp);
}

class WalExportTest : public CourtExportTest {
 protected:
  // Same fixture, opened with a write-ahead log.
  WalExportTest() : CourtExportTest(/*wal=*/true) {}
};

TEST_F(WalExportTest, MessagesStillInTheWriteAheadLogAreCoveredByItsDigest) {
  if (!haveTools("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  // The rows stay in chat.db-wal: the writer is still open, as Messages is.
  f.db.add(MessageRow{
      .rowID = 1, .guid = "G1", .text = "only in the log", .handleID = 1, .date = f.date(0), .chatIDs = {1}});
  // The log has to hold data, or the test would not show that its digest is covered.
  ASSERT_GT(fs::file_size(f.folder() / "chat.db-wal"), 0u);
  // Taken before the export, so the report has to state the digest of the log as it was at
  // snapshot time.
  const std::string walDigest = Hashing::sha256Hex(f.folder() / "chat.db-wal");
  const auto summary = exportAll();
  const std::string report = readFile(summary.folder / "verification.txt");
  const std::string source = lineStartingWith(report, "Source SHA-256:");
  // The WAL line comes straight after the "Source SHA-256:" line, with its label padded to 19
  // characters and a note on where the digest was taken.
  EXPECT_NE(report.find(source + "\nWAL SHA-256:       " + walDigest + "  (chat.db-wal copy at snapshot time)\n"),
            std::string::npos)
      << report;
  const std::string cover = pdfText(summary.pdfURL);
  EXPECT_NE(cover.find("Database WAL SHA-256"), std::string::npos);
  EXPECT_NE(cover.find(walDigest), std::string::npos);
  // On the cover the database's digest comes before the WAL's. The first search cannot hit the WAL
  // label, because "WAL " stands between "Database" and "SHA-256" there.
  EXPECT_LT(cover.find("Database SHA-256"), cover.find("Database WAL SHA-256"));
}

TEST_F(CourtExportTest, WithoutAWriteAheadLogNothingIsAdded) {
  if (!haveTools("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  addPhotos(1);
  f.close();
  MessagesLibrary library(f.folder());
  // After the fixture is closed, neither the library nor the SourceInfo built from it has a WAL
  // digest.
  EXPECT_FALSE(library.databaseWALSHA256());
  EXPECT_FALSE(SourceInfo(library).databaseWALSHA256);
  const auto summary = exportAll();
  // No trace of a WAL anywhere, neither in the report nor in the PDF's text.
  EXPECT_EQ(readFile(summary.folder / "verification.txt").find("WAL"), std::string::npos);
  EXPECT_EQ(pdfText(summary.pdfURL).find("WAL"), std::string::npos);
}

}  // namespace
}  // namespace quorvel
