// quorvel-cli as other tools call it: JSON fields, exit status, error text.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <thread>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "FixtureFolder.h"
#include "QuorvelKit/Hashing.h"
#include "RSMFCheck.h"
#include "ShellCommands.h"
#include "TestImages.h"
#include "TestTimeAuthority.h"

namespace quorvel {
namespace {

using namespace testing;
using nlohmann::json;

// Result of one run of the tool. `status` is the exit code when the process exited normally and
// stays -1 otherwise, so a crash or a signal can never pass for the 0, 1 or 2 the tests expect.
struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

// Makes one POSIX shell word. Each embedded single quote becomes '\'' (close the quote, an escaped
// quote, reopen), so `it's` becomes `'it'\''s'`. Any other character, including spaces, `$` and
// newlines, passes through unchanged inside the quotes.
std::string quoted(const std::string& argument) {
  std::string out = "'";
  for (char c : argument) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// How runCli starts the tool: `prefix` is put in front of it (a command that
// limits it), and its standard output goes to `out` when that is set (Run::out
// stays empty then).
struct Launch {
  // Pasted directly before the tool's path with nothing in between, so a non-empty prefix must end
  // with a space, as in "prlimit --nproc=1 ".
  std::string prefix;
  // A path the shell redirects standard output to, such as /dev/full, instead of the per-run
  // temporary file.
  std::optional<std::string> out;
};

// Builds one shell command line (prefix, tool path, each argument quoted) and runs it with
// std::system. Standard output and standard error are redirected to files in a fresh temporary
// directory. Both files are read after the process has finished, so a test sees the complete text
// of each stream.
Run runCli(const std::vector<std::string>& arguments, const Launch& launch = {}) {
  TempDir dir;
  std::string command = launch.prefix + QUORVEL_CLI_PATH;
  for (const auto& argument : arguments) command.append(" ").append(quoted(argument));
  // Standard error always goes to the temporary directory. Standard output goes to `launch.out`
  // when that is set, and to the directory's `out` file otherwise.
  command += " >" + quoted(launch.out.value_or((dir / "out").string())) + " 2>" + quoted((dir / "err").string());
  Run run;
  // std::system returns a wait status, not an exit code. The W* macros below decode that status.
  const int raw = std::system(command.c_str());
  // WEXITSTATUS is valid only when WIFEXITED is true. A run killed by a signal therefore maps to
  // -1 and not to a misleading code.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // When output was sent elsewhere there is no `out` file to read, so Run::out stays empty.
  if (!launch.out) run.out = readFile(dir / "out");
  run.err = readFile(dir / "err");
  return run;
}

// Collects the object's member names in iteration order. A default nlohmann::json object stores
// its members sorted by key, so every key list the tests compare is alphabetical whatever order
// the tool printed them in. Print order is checked separately with ordered_json.
std::vector<std::string> keys(const json& object) {
  std::vector<std::string> names;
  for (const auto& [key, value] : object.items()) names.push_back(key);
  return names;
}

// Fixture with one one-to-one chat for handle 1 and three message rows. Row 1 is an incoming
// message with a JPEG-typed attachment. Row 2 is sent by the owner and is edited, partly unsent, a
// reply to G1, failed with error 4 and delivered. Row 3 points at G2 through associatedGUID, so
// the tool folds it into G2's reactions instead of listing it as a message.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handle's rowID 1 is what ChatRow::handleIDs and MessageRow::handleID refer to.
    // Participants and senderHandle in the output are resolved through it.
    f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
    // The chat identifier equals the handle identifier. The conversation id and the --conversation
    // value used throughout are this same string.
    f.db.add(ChatRow{.rowID = 1, .identifier = "+15551230001", .handleIDs = {1}});
    // f.date takes seconds after the fixture's base instant. Here 0 is the base instant itself,
    // the value instant(0) that firstMessageDate is compared with.
    f.db.add(MessageRow{.rowID = 1, .guid = "G1", .text = "first", .handleID = 1, .date = f.date(0), .chatIDs = {1}});
    // destinationCallerID becomes the document's ownerIdentifier. The edit history holds two
    // versions of part 0 at 700 and 710, and the output lists only the 700 entry. The 710 text,
    // "second", matches the message's own text.
    f.db.add(MessageRow{.rowID = 2,
                        .guid = "G2",
                        .text = "second",
                        .handleID = 1,
                        .date = f.date(60),
                        .isFromMe = true,
                        .dateEdited = f.date(90),
                        .destinationCallerID = std::string("me@example.com"),
                        .chatIDs = {1},
                        .messageSummaryInfo = fixtures::messageSummaryInfo(
                            {.editHistory = {{0, {{700, "secnd"}, {710, "second"}}}}, .unsentParts = {1}}),
                        .threadOriginatorGUID = "G1",
                        .error = 4,
                        .dateDelivered = f.date(62),
                        .expressiveStyle = "com.apple.messages.effect.CKEchoEffect"});
    // With date 61 this row is later than G2 (60), yet lastMessageDate stays instant(60) and
    // messageCount stays 2. That shows rows carrying associatedGUID are left out of the
    // conversation's counts and dates.
    f.db.add(MessageRow{.rowID = 3,
                        .guid = "G3",
                        .text = "Loved",
                        .handleID = 1,
                        .date = f.date(61),
                        .associatedGUID = "p:0/G2",
                        .associatedType = 2006,
                        .emoji = "\xF0\x9F\x91\x8D",
                        .chatIDs = {1}});
    // The stored filename is under the home Messages path. The tool maps it into the chosen
    // folder, to folder/Attachments/ab/IMG_1.jpeg, which the messages test checks as filePath.
    f.db.add(AttachmentRow{.rowID = 5,
                           .filename = "~/Library/Messages/Attachments/ab/IMG_1.jpeg",
                           .transferName = "IMG_1.jpeg",
                           .mimeType = "image/jpeg",
                           .uti = "public.jpeg",
                           .totalBytes = 4,
                           .messageIDs = {1}});
    // Writes the attachment's 4-byte body, matching totalBytes 4. Because the file exists,
    // unavailableAttachmentCount is 0. The bytes are not a decodable picture, which is why render
    // reports embeddedImageCount 0 although isImage is true from the MIME type.
    f.attachmentFile("ab/IMG_1.jpeg", "jpeg");
    // All rows are added before close. Every test in this fixture runs the tool only after SetUp
    // has returned.
    f.close();
  }
  FixtureFolder f;
};

// Expects one conversation built from chat 1. The dates are read back as doubles: firstMessageDate
// is the instant of G1 (0 s) and lastMessageDate that of G2 (60 s), not of the reaction at 61 s.
TEST_F(CliTest, ConversationsPrintsTheSourceAndTheListing) {
  const auto run = runCli({"conversations", "--folder", f.folder().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto document = json::parse(run.out);
  EXPECT_EQ(keys(document), (std::vector<std::string>{"conversations", "source"}));
  EXPECT_EQ(keys(document["source"]),
            (std::vector<std::string>{"computerName", "databaseModified", "databaseSHA256", "snapshotDate"}));
  // A SHA-256 digest is 32 bytes, so its hexadecimal form is 64 characters.
  EXPECT_EQ(document["source"]["databaseSHA256"].get<std::string>().size(), 64u);
  ASSERT_EQ(document["conversations"].size(), 1u);
  const auto& c = document["conversations"][0];
  EXPECT_EQ(keys(c), (std::vector<std::string>{"chatRowIDs", "displayName", "firstMessageDate", "id", "isGroup",
                                               "lastMessageDate", "messageCount", "participants"}));
  EXPECT_EQ(c["id"], "+15551230001");
  EXPECT_EQ(c["chatRowIDs"], json::array({1}));
  EXPECT_EQ(c["participants"], json::parse(R"([{"rowID":1,"identifier":"+15551230001","service":"iMessage"}])"));
  EXPECT_TRUE(c["displayName"].is_null());
  EXPECT_EQ(c["messageCount"], 2);
  EXPECT_DOUBLE_EQ(c["firstMessageDate"].get<double>(), FixtureFolder::instant(0));
  EXPECT_DOUBLE_EQ(c["lastMessageDate"].get<double>(), FixtureFolder::instant(60));
}

// The messages document for one conversation, in date order: G1 (0 s), then G2 (60 s). The
// reaction row is not among the two messages.
TEST_F(CliTest, MessagesPrintsTheLoadInOrder) {
  const auto run = runCli({"messages", "--folder", f.folder().string(), "--conversation", "+15551230001"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto document = json::parse(run.out);
  EXPECT_EQ(keys(document), (std::vector<std::string>{"attachmentCount", "conversation", "messages", "ownerIdentifier",
                                                      "skippedRows", "unavailableAttachmentCount"}));
  EXPECT_EQ(document["ownerIdentifier"], "me@example.com");
  EXPECT_EQ(document["attachmentCount"], 1);
  EXPECT_EQ(document["unavailableAttachmentCount"], 0);
  EXPECT_EQ(document["skippedRows"], 0);
  const auto& messages = document["messages"];
  ASSERT_EQ(messages.size(), 2u);
  // Every message carries all 21 keys, with null, 0 or empty lists where the row has no value.
  // G1's checks below show those empty forms.
  EXPECT_EQ(keys(messages[0]),
            (std::vector<std::string>{"attachments",    "date",      "deletedDate",     "deliveredDate", "editHistory",
                                      "editedDate",     "event",     "expressiveStyle", "guid",          "id",
                                      "isAudioMessage", "isFromMe",  "reactions",       "readDate",      "replyToGUID",
                                      "retractedDate",  "sendError", "senderHandle",    "service",       "text",
                                      "unsentParts"}));
  EXPECT_EQ(messages[0]["text"], "first");
  EXPECT_EQ(messages[0]["senderHandle"]["identifier"], "+15551230001");
  // G2 was sent by the owner, so it has no senderHandle.
  EXPECT_TRUE(messages[1]["senderHandle"].is_null());
  EXPECT_TRUE(messages[0]["event"].is_null());
  EXPECT_TRUE(messages[0]["replyToGUID"].is_null());
  EXPECT_EQ(messages[0]["sendError"], 0);
  EXPECT_EQ(messages[0]["editHistory"], json::array());
  EXPECT_EQ(messages[0]["unsentParts"], json::array());
  EXPECT_EQ(messages[1]["replyToGUID"], "G1");
  EXPECT_EQ(messages[1]["sendError"], 4);
  EXPECT_DOUBLE_EQ(messages[1]["deliveredDate"].get<double>(), FixtureFolder::instant(62));
  EXPECT_TRUE(messages[1]["readDate"].is_null());
  EXPECT_TRUE(messages[1]["deletedDate"].is_null());
  // Only the 700 version appears; the latest text is the message's own text.
  EXPECT_EQ(messages[1]["editHistory"], json::parse(R"([{"part":0,"date":700.0,"text":"secnd"}])"));
  EXPECT_EQ(messages[1]["unsentParts"], json::array({1}));
  EXPECT_EQ(messages[1]["expressiveStyle"], "com.apple.messages.effect.CKEchoEffect");
  const auto& attachment = messages[0]["attachments"][0];
  EXPECT_EQ(keys(attachment),
            (std::vector<std::string>{"displayName", "filePath", "isImage", "isVideo", "mimeType", "rowID",
                                      "totalBytes", "transferName", "unavailabilityReason", "uti"}));
  EXPECT_EQ(attachment["filePath"], (f.folder() / "Attachments/ab/IMG_1.jpeg").string());
  EXPECT_EQ(attachment["isImage"], true);
  EXPECT_TRUE(attachment["unavailabilityReason"].is_null());
  // The reaction row G3 shows up under G2, the message its associatedGUID names, with kind "emoji"
  // and the row's emoji bytes.
  const auto& reaction = messages[1]["reactions"][0];
  EXPECT_EQ(keys(reaction), (std::vector<std::string>{"date", "emoji", "isFromMe", "kind", "senderHandle"}));
  EXPECT_EQ(reaction["kind"], "emoji");
  EXPECT_EQ(reaction["emoji"], "\xF0\x9F\x91\x8D");
}

// Messages sit at 12:00:00Z and 12:01:00Z. Case 1: from 12:00:30Z keeps only 12:01:00, giving 1.
// Case 2: 07:01:00-05:00 is exactly 12:01:00Z, and the bound is inclusive, giving 1. Case 3:
// 12:01:00.001Z is a millisecond too late, giving 0. Case 4: 17:30:59.5+05:30 is 12:00:59.5Z,
// giving 1.
TEST_F(CliTest, DateRangeAcceptsOffsetsAndFractions) {
  // kBaseUnixTime is 2024-01-15T12:00:00Z; the second message is one minute later.
  const std::pair<std::string, std::size_t> cases[] = {
      {"2024-01-15T12:00:30Z", 1},
      {"2024-01-15T07:01:00-05:00", 1},
      {"2024-01-15T12:01:00.001Z", 0},
      {"2024-01-15T17:30:59.5+05:30", 1},
  };
  // Each --from value is run separately. The date string is streamed with any failure so the
  // failing case can be identified.
  for (const auto& [from, count] : cases) {
    const auto run =
        runCli({"messages", "--folder", f.folder().string(), "--conversation", "+15551230001", "--from", from});
    ASSERT_EQ(run.status, 0) << from << ": " << run.err;
    EXPECT_EQ(json::parse(run.out)["messages"].size(), count) << from;
  }
  // An inclusive --to at the first message's own instant keeps just that message: 1 of 2.
  const auto upTo = runCli(
      {"messages", "--folder", f.folder().string(), "--conversation", "+15551230001", "--to", "2024-01-15T12:00:00Z"});
  ASSERT_EQ(upTo.status, 0);
  EXPECT_EQ(json::parse(upTo.out)["messages"].size(), 1u);
}

// Each message's date is the base date plus a nanosecond count, with a distinct fraction. Using
// that instant as both --from and --to must select exactly that message. This shows the parsed
// fraction lands on the stored integer and not one nanosecond beside it. The second case writes
// 12:00Z as 07:00-05:00.
TEST(CliDateRangeTest, AMessagesOwnInstantSelectsItAtBothEndsOfTheRange) {
  FixtureFolder f;
  f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "+15551230001", .handleIDs = {1}});
  // Nanosecond dates whose fraction, summed digit by digit, misses the stored value.
  const std::pair<std::int64_t, const char*> cases[] = {
      {509011112, "2024-01-15T12:00:00.509011112Z"},
      {623685184, "2024-01-15T07:00:00.623685184-05:00"},
      {636343333, "2024-01-15T12:00:00.636343333Z"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Row ids run 1..3 in case order, so the message selected for case i must have id i + 1.
    const auto rowID = static_cast<std::int64_t>(i + 1);
    f.db.add(MessageRow{.rowID = rowID,
                        .guid = std::string("G").append(std::to_string(rowID)),
                        .text = "m",
                        .handleID = 1,
                        .date = f.date(0) + cases[i].first,
                        .chatIDs = {1}});
  }
  // The database is closed only after all three rows are added; the tool is run afterwards.
  f.close();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto run = runCli({"messages", "--folder", f.folder().string(), "--conversation", "+15551230001", "--from",
                             cases[i].second, "--to", cases[i].second});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto messages = json::parse(run.out)["messages"];
    ASSERT_EQ(messages.size(), 1u) << cases[i].second;
    EXPECT_EQ(messages[0]["id"], i + 1) << cases[i].second;
  }
}

// The name "Case/1" becomes the folder "Case-1": the slash is replaced so the name stays one path
// component. The Bates prefix ABC with start 100 gives "ABC000100", the number zero-padded to six
// digits.
TEST_F(CliTest, ExportWritesTheFolderAndPrintsItsSummary) {
  TempDir into;
  const auto run = runCli({"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into",
                           into.path().string(), "--name", "Case/1", "--exhibit", "Exhibit 4", "--time-zone",
                           "Europe/Berlin", "--bates-prefix", "ABC", "--bates-start", "100"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Not a terminal: no progress output.
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Copying"), std::string::npos) << run.err;
  const auto document = json::parse(run.out);
  EXPECT_EQ(keys(document),
            (std::vector<std::string>{"copiedAttachments", "firstBates", "folder", "lastBates", "pageCount", "pdf",
                                      "pdfs", "reportSHA256", "unavailableAttachments"}));
  const auto folder = into / "Case-1";
  EXPECT_EQ(document["folder"], folder.string());
  EXPECT_EQ(document["pdf"], (folder / "Case-1.pdf").string());
  EXPECT_EQ(document["pdfs"], json::array({(folder / "Case-1.pdf").string()}));
  // reportSHA256 is the hex digest of the written verification.txt, recomputed here from the file
  // itself.
  EXPECT_EQ(document["reportSHA256"], Hashing::sha256Hex(folder / "verification.txt"));
  EXPECT_EQ(document["copiedAttachments"], 1);
  EXPECT_EQ(document["unavailableAttachments"], 0);
  EXPECT_EQ(document["firstBates"], "ABC000100");
  EXPECT_TRUE(std::filesystem::exists(folder / "verification.txt"));
  // The attachment copy is named by the last Bates number, the attachment's rowID 5 and its
  // transferName, joined with hyphens.
  EXPECT_TRUE(
      std::filesystem::exists(folder / "attachments" / (document["lastBates"].get<std::string>() + "-5-IMG_1.jpeg")));

  // Without --name the folder is named after the conversation and today's UTC date.
  const auto unnamed = runCli(
      {"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into", into.path().string()});
  ASSERT_EQ(unnamed.status, 0) << unnamed.err;
  // Only the last path component is checked, since the folder lies under `into`.
  const std::string name = std::filesystem::path(json::parse(unnamed.out)["folder"].get<std::string>()).filename();
  // The bytes between the formatted number and "texts" are taken literally from the expected name.
  // The trailing "20" is the start of the year in the date.
  EXPECT_TRUE(name.starts_with("+1 555-123-0001 \xE2\x80\x94 texts 20")) << name;
}

// The RSMF file names the attachment copies and the Bates numbers an export
// with the same settings has in its attachments folder and messages.csv.
TEST_F(CliTest, RsmfNamesTheCopiesAndPagesOfTheExport) {
  TempDir into;
  const std::vector<std::string> settings{
      "--folder", f.folder().string(), "--conversation", "+15551230001", "--bates-prefix", "ABC", "--bates-start",
      "100"};
  const std::string out = (into / "Exhibit 4.rsmf").string();
  std::vector<std::string> rsmf{"rsmf", "--out", out};
  rsmf.insert(rsmf.end(), settings.begin(), settings.end());
  // The rsmf command writes to `out` and prints a summary naming that one file and its two events,
  // the two messages.
  const auto run = runCli(rsmf);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto document = json::parse(run.out);
  EXPECT_EQ(document["rsmf"], json::array({out}));
  EXPECT_EQ(document["eventCount"], 2);
  // checkRSMF returns null when it cannot read the file, so the ASSERT stops before indexing into
  // null.
  const json checked = checkRSMF({out});
  ASSERT_FALSE(checked.is_null());
  const json& manifest = checked["files"][0]["manifest"];

  std::vector<std::string> exportArguments{"export", "--into", into.path().string(), "--name", "E"};
  exportArguments.insert(exportArguments.end(), settings.begin(), settings.end());
  ASSERT_EQ(runCli(exportArguments).status, 0);
  // The names of the export's attachment copies, compared below with the RSMF zip entries except
  // its manifest.
  std::set<std::string> copied;
  for (const auto& entry : std::filesystem::directory_iterator(into / "E" / "attachments"))
    copied.insert(entry.path().filename().string());
  std::set<std::string> zipped;
  for (const auto& [name, facts] : checked["files"][0]["entries"].items()) {
    if (name != "rsmf_manifest.json") zipped.insert(name);
  }
  EXPECT_EQ(zipped, copied);
  // messages.csv: the page is the first field, the GUID the twelfth.
  std::map<std::string, std::string> pageOfGUID;
  const std::string index = readFile(into / "E" / "messages.csv");
  // Records end in CRLF. Starting past the first CRLF skips the header line, and each step moves
  // past the record's own CRLF. The split on ',' assumes no quoted commas in the columns used,
  // since field 0 is the page and field 11 the GUID.
  for (std::size_t start = index.find("\r\n") + 2, end; start < index.size(); start = end + 2) {
    end = index.find("\r\n", start);
    std::vector<std::string> fields;
    std::stringstream record(index.substr(start, end - start));
    for (std::string field; std::getline(record, field, ',');) fields.push_back(field);
    pageOfGUID[fields.at(11)] = fields.at(0);
  }
  std::map<std::string, std::string> batesOfEvent;
  // Builds a map from each manifest event id to its custom "bates" value. It equals pageOfGUID
  // only if event ids are the message GUIDs and each event carries the same page number as
  // messages.csv.
  for (const json& event : manifest["events"]) {
    for (const json& custom : event["custom"]) {
      if (custom["name"] == "bates") batesOfEvent[event["id"]] = custom["value"];
    }
  }
  EXPECT_EQ(batesOfEvent, pageOfGUID);

  // An existing file is replaced only with --force.
  const auto again = runCli(rsmf);
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
  // With --force the same file is replaced and the run succeeds.
  rsmf.push_back("--force");
  EXPECT_EQ(runCli(rsmf).status, 0);
}

// Every case is refused before any work, with status 2, an empty standard output and a message on
// standard error. They include a missing or unknown command, an option without a value, an unknown
// option, a conversation that does not exist, a date that is not ISO, 30 February, a date without
// an offset, export without --into, paper "A4" in upper case ("a4" is accepted elsewhere), an
// unknown time zone, and verify or timestamp-request with wrong arguments.
TEST_F(CliTest, UsageErrorsExitWithTwo) {
  std::vector<std::vector<std::string>> cases = {
      {},
      {"conversations"},
      {"conversations", "--folder"},
      {"conversations", "--folder", f.folder().string(), "--bogus"},
      {"frobnicate"},
      {"messages", "--folder", f.folder().string()},
      {"messages", "--folder", f.folder().string(), "--conversation", "nobody"},
      {"messages", "--folder", f.folder().string(), "--conversation", "+15551230001", "--from", "yesterday"},
      {"messages", "--folder", f.folder().string(), "--conversation", "+15551230001", "--from", "2024-02-30T00:00:00Z"},
      {"messages", "--folder", f.folder().string(), "--conversation", "+15551230001", "--to", "2024-01-15T12:00:00"},
      {"export", "--folder", f.folder().string(), "--conversation", "+15551230001"},
      {"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into", "/tmp", "--paper", "A4"},
      {"render", "--folder", f.folder().string(), "--conversation", "+15551230001", "--out", "/tmp/x.pdf",
       "--time-zone", "Mars/Olympus"},
      // Numbers beyond a signed 64-bit integer, and ranges that end before they start.
      {"render", "--folder", f.folder().string(), "--conversation", "+15551230001", "--out", "/tmp/x.pdf",
       "--bates-start", "9223372036854775808"},
      {"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into", "/tmp", "--bates-start",
       "-9223372036854775809"},
      {"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into", "/tmp", "--bates-start",
       "+-5"},
      {"messages", "--folder", f.folder().string(), "--conversation", "+15551230001", "--from", "2024-01-15T12:00:01Z",
       "--to", "2024-01-15T12:00:00Z"},
      {"render", "--folder", f.folder().string(), "--conversation", "+15551230001", "--out", "/tmp/x.pdf", "--from",
       "2024-01-01T00:00:00Z", "--to", "2020-01-01T00:00:00Z"},
      // Nothing is ever written into the Messages folder.
      {"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into",
       (f.folder() / "Exports").string()},
      {"render", "--folder", f.folder().string(), "--conversation", "+15551230001", "--out",
       (f.folder() / "chat.db").string(), "--force"},
      {"verify"},
      {"verify", "a", "b"},
      {"verify", "a", "--tsa-ca", "/nonexistent/ca.pem"},
      {"timestamp-request"},
      {"timestamp-request", "/nonexistent/export"},
  };
  // Each candidate is copied into a std::string. The sizes refused include zero, a negative value,
  // non-numbers, exponent form, an empty string, a lone dot, a tiny fraction, a unit suffix and a
  // very large count.
  for (const std::string size : {"0", "-1", "abc", "1e3", "", ".", "0.0000001", "25MB", "2000000"}) {
    cases.push_back({"render", "--folder", f.folder().string(), "--conversation", "+15551230001", "--out",
                     "/tmp/never-written.pdf", "--max-pdf-size", size});
  }
  // `joined` rebuilds the command line only to name the failing case in the expectation messages.
  for (const auto& arguments : cases) {
    const auto run = runCli(arguments);
    std::string joined;
    for (const auto& a : arguments) joined += a + " ";
    EXPECT_EQ(run.status, 2) << joined;
    EXPECT_TRUE(run.out.empty()) << joined;
    EXPECT_FALSE(run.err.empty()) << joined;
  }
}

// Range errors quote the accepted bounds, 0 to 9223372036854775807. A reversed date range quotes
// both values as the user gave them.
TEST_F(CliTest, ValuesOutOfRangeAreNamedInTheError) {
  const auto run = runCli({"render", "--folder", f.folder().string(), "--conversation", "+15551230001", "--out",
                           "/tmp/x.pdf", "--bates-start", "99999999999999999999"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("between 0 and 9223372036854775807"), std::string::npos) << run.err;
  const auto range = runCli({"messages", "--folder", f.folder().string(), "--conversation", "+15551230001", "--from",
                             "2024-01-01T00:00:00Z", "--to", "2020-01-01T00:00:00Z"});
  EXPECT_EQ(range.status, 2);
  EXPECT_NE(range.err.find("--from 2024-01-01T00:00:00Z is later than --to 2020-01-01T00:00:00Z"), std::string::npos)
      << range.err;

  // The ends of the range are taken as they are.
  TempDir out;
  // Both extremes are accepted as given: --bates-start at the largest signed 64-bit value, and
  // --from equal to --to. The run selects the 12:00:00 message only.
  const auto largest = runCli({"render", "--folder", f.folder().string(), "--conversation", "+15551230001", "--out",
                               (out / "a.pdf").string(), "--bates-start", "9223372036854775807", "--from",
                               "2024-01-15T12:00:00Z", "--to", "2024-01-15T12:00:00Z"});
  ASSERT_EQ(largest.status, 0) << largest.err;
  // Without --bates-prefix the numbers start with "QV". A value longer than six digits is printed
  // whole, not cut.
  EXPECT_EQ(json::parse(largest.out)["firstBates"], "QV9223372036854775807");
}

TEST_F(CliTest, ABatesStartBelowZeroIsRefused) {
  TempDir out;
  // -1, the smallest 64-bit value and a value below it all get the same "0 or more" message, not
  // the range message.
  for (const std::string start : {"-1", "-9223372036854775808", "-99999999999999999999"}) {
    const auto run = runCli({"render", "--folder", f.folder().string(), "--conversation", "+15551230001", "--out",
                             (out / "t.pdf").string(), "--bates-start", start});
    EXPECT_EQ(run.status, 2) << start;
    EXPECT_NE(run.err.find("--bates-start must be 0 or more"), std::string::npos) << start << ": " << run.err;
  }
  // No refused run created t.pdf or anything else in `out`.
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
  const auto zero = runCli({"render", "--folder", f.folder().string(), "--conversation", "+15551230001", "--out",
                            (out / "t.pdf").string(), "--bates-start", "0"});
  ASSERT_EQ(zero.status, 0) << zero.err;
  // Zero is accepted and padded to six digits: "QV000000".
  EXPECT_EQ(json::parse(zero.out)["firstBates"], "QV000000");
}

// Snapshots chat.db's bytes before any run and compares them after all of them. The symlink makes
// two cases reach the Messages folder through another path, so the refusal must hold for the
// resolved path and not only the literal one.
TEST_F(CliTest, NothingIsWrittenIntoTheMessagesFolder) {
  const auto database = readFile(f.folder() / "chat.db");
  TempDir elsewhere;
  std::filesystem::create_symlink(f.folder(), elsewhere / "link");
  const std::vector<std::vector<std::string>> cases = {
      {"render", "--out", (f.folder() / "chat.db").string(), "--force"},
      {"render", "--out", (elsewhere / "link" / "transcript.pdf").string()},
      {"export", "--into", f.folder().string()},
      {"export", "--into", (elsewhere / "link" / "Attachments").string()},
  };
  for (const auto& extra : cases) {
    // Each case supplies the command first; the common folder and conversation options follow,
    // then the case's own options. extra[2] is the target path and labels a failure.
    std::vector<std::string> arguments = {extra[0], "--folder", f.folder().string(), "--conversation", "+15551230001"};
    arguments.insert(arguments.end(), extra.begin() + 1, extra.end());
    const auto run = runCli(arguments);
    EXPECT_EQ(run.status, 2) << extra[2];
    EXPECT_NE(run.err.find("lies in the Messages folder"), std::string::npos) << run.err;
  }
  // The database is byte for byte what it was before the refused runs.
  EXPECT_EQ(readFile(f.folder() / "chat.db"), database);
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(f.folder())) {
    entries.insert(std::filesystem::relative(entry.path(), f.folder()).string());
  }
  // The folder holds exactly what the fixture made. Any file the tool left there, even through the
  // symlink, would add an entry.
  EXPECT_EQ(entries, (std::set<std::string>{"chat.db", "Attachments", "Attachments/ab", "Attachments/ab/IMG_1.jpeg"}));
}

// A file already at --out is kept unless --force is given. A forced write that cannot finish
// leaves it untouched. A forced write that succeeds leaves only the new PDF.
TEST_F(CliTest, RenderReplacesAFileOnlyWhenForcedAndWhole) {
  TempDir out;
  const auto pdf = out / "transcript.pdf";
  fixtures::MessagesFolderWriter::writeRaw(pdf, "an earlier exhibit");
  const std::vector<std::string> render = {"render",       "--folder", f.folder().string(), "--conversation",
                                           "+15551230001", "--out",    pdf.string()};
  const auto kept = runCli(render);
  EXPECT_EQ(kept.status, 2);
  EXPECT_NE(kept.err.find("already exists; give --force to replace it"), std::string::npos) << kept.err;
  EXPECT_EQ(readFile(pdf), "an earlier exhibit");

  // Root ignores directory permission bits, so the failing-write check runs only for other users.
  if (::geteuid() != 0) {
    // A write that fails says why and leaves the earlier file as it was.
    std::filesystem::permissions(out.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto forced = render;
    forced.push_back("--force");
    const auto failed = runCli(forced);
    // Permissions are restored right after the run, before any check, so the later forced write
    // and the removal of the temporary directory can proceed.
    std::filesystem::permissions(out.path(), std::filesystem::perms::owner_all);
    // A write failure is a runtime failure, status 1, unlike the usage status 2 above.
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("Permission denied"), std::string::npos) << failed.err;
    EXPECT_EQ(readFile(pdf), "an earlier exhibit");
  }

  auto forced = render;
  forced.push_back("--force");
  const auto replaced = runCli(forced);
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
  // Only the PDF: no temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), std::filesystem::directory_iterator()), 1);
}

// A folder without chat.db and a chat.db holding 2048 arbitrary bytes both end with status 1. The
// first error names the folder and tells the user what to choose; the second passes on the
// database's own message.
TEST_F(CliTest, RuntimeFailuresExitWithOneAndTheReadableError) {
  TempDir empty;
  const auto run = runCli({"conversations", "--folder", empty.path().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("chat.db was not found in " + empty.path().string() + ". Choose the Messages folder."),
            std::string::npos)
      << run.err;
  fixtures::MessagesFolderWriter::writeRaw(empty / "chat.db", std::string(2048, 'x'));
  const auto broken = runCli({"conversations", "--folder", empty.path().string()});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("file is not a database"), std::string::npos) << broken.err;
}

// The command nests as env, then setpriv as root, then prlimit, then the tool. The process limit
// therefore applies to the tool under its final user, and ASAN_OPTIONS reaches the tool through
// both wrappers.
TEST(CliFailureTest, ATranscriptThatCannotBeMadeFailsTheExportBeforeItsFolderIsMade) {
  // Enough messages to lay out on several threads, which cannot start under a
  // limit of one process for the user. Root is above that limit, so as root
  // the tool runs as the user nobody.
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: the layout starts no thread";
  std::string prefix = "prlimit --nproc=1 ";
  if (::geteuid() == 0) {
    if (!haveTools("setpriv prlimit")) GTEST_SKIP() << "setpriv and prlimit are needed to run as another user";
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups " + prefix;
  } else if (!haveTools("prlimit")) {
    GTEST_SKIP() << "prlimit is needed to limit the tool";
  }
  // LeakSanitizer needs a thread of its own at exit, which the limit refuses
  // too; the sanitizer build checks this run for what it says, not for leaks.
  prefix = "env ASAN_OPTIONS=detect_leaks=0 " + prefix;
  FixtureFolder f;
  f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "+15551230001", .handleIDs = {1}});
  // 100 messages one minute apart, all in chat 1.
  for (int i = 1; i <= 100; ++i) {
    f.db.add(MessageRow{.rowID = i,
                        .guid = std::string("G").append(std::to_string(i)),
                        .text = "message",
                        .handleID = 1,
                        .date = f.date(i * 60),
                        .chatIDs = {1}});
  }
  f.close();
  TempDir into;
  // Reachable for the user the tool runs as.
  std::filesystem::permissions(f.dir().path(), std::filesystem::perms::all);
  std::filesystem::permissions(into.path(), std::filesystem::perms::all);
  // The prefix is the only Launch field set, so standard output is still captured and checked for
  // emptiness.
  const auto run = runCli({"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into",
                           into.path().string(), "--name", "E"},
                          {.prefix = prefix});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("The transcript PDF could not be made: "), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  // The failure came before anything was written: `into` holds no "E" folder.
  EXPECT_TRUE(std::filesystem::is_empty(into.path()));
}

// The export runs first with normal output so the verify case has a folder to check. Every later
// run sends standard output to /dev/full.
TEST_F(CliTest, EveryCommandFailsWhenItsOutputCannotBeWritten) {
  TempDir out;
  const auto exported = runCli({"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into",
                                out.path().string(), "--name", "E"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::vector<std::vector<std::string>> cases = {
      {"--version"},
      {"--help"},
      {"conversations", "--folder", f.folder().string()},
      {"messages", "--folder", f.folder().string(), "--conversation", "+15551230001"},
      {"render", "--folder", f.folder().string(), "--conversation", "+15551230001", "--out", (out / "t.pdf").string()},
      {"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into", out.path().string(),
       "--name", "F"},
      {"verify", (out / "E").string()},
  };
  for (const auto& arguments : cases) {
    // Every write to /dev/full fails with "No space left on device".
    const auto run = runCli(arguments, {.out = "/dev/full"});
    // arguments[0] names the command in a failure message.
    EXPECT_EQ(run.status, 1) << arguments[0];
    EXPECT_NE(run.err.find("cannot write the output"), std::string::npos) << arguments[0] << ": " << run.err;
  }
}

TEST_F(CliTest, ContactsNameThePartiesOfAnExport) {
  TempDir dir;
  const auto vcf = dir / "contacts.vcf";
  // One vCard with an FN name and a TEL written with spaces and punctuation. It must still match
  // the handle, since messages.csv is expected to show the name with the number in its formatted
  // form.
  std::ofstream(vcf) << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Alice Doe\r\nTEL:+1 (555) 123-0001\r\nEND:VCARD\r\n";
  const auto run = runCli({"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into",
                           dir.path().string(), "--name", "Named", "--contacts", vcf.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(readFile(dir / "Named" / "messages.csv").find("Alice Doe (+1 555-123-0001)"), std::string::npos);
  // Render accepts the same contacts file; only its exit status is checked.
  const auto rendered = runCli({"render", "--folder", f.folder().string(), "--conversation", "+15551230001", "--out",
                                (dir / "t.pdf").string(), "--contacts", vcf.string()});
  EXPECT_EQ(rendered.status, 0) << rendered.err;
}

TEST_F(CliTest, UnreadableContactsFailTheCommandBeforeAnythingIsWritten) {
  TempDir dir;
  std::ofstream(dir / "notes.txt") << "not contacts";
  // A missing file, a text file that is not vCard and a directory each must fail with status 1. A
  // new TempDir per case lets each be checked for emptiness on its own.
  for (const auto& contacts : {dir / "missing.vcf", dir / "notes.txt", dir.path()}) {
    TempDir into;
    const auto run = runCli({"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into",
                             into.path().string(), "--contacts", contacts.string()});
    EXPECT_EQ(run.status, 1) << contacts;
    // The message starts with the tool's name and the contacts path, followed by the reason.
    EXPECT_NE(run.err.find("quorvel-cli: Cannot read contacts from " + contacts.string() + ": "), std::string::npos)
        << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_TRUE(std::filesystem::is_empty(into.path())) << contacts;
  }
}

// --to 12:00:30Z keeps only G1, and that one message makes two pages numbered DEF000010 and
// DEF000011: one Bates number per page. pageForMessage maps message id 1, written as a JSON string
// key, to page 1.
TEST_F(CliTest, RenderWritesThePdfAndPrintsItsPageFacts) {
  TempDir out;
  const auto pdf = (out / "transcript.pdf").string();
  const auto run = runCli({"render", "--folder", f.folder().string(), "--conversation", "+15551230001", "--out", pdf,
                           "--exhibit", "Exhibit 3", "--bates-prefix", "DEF", "--bates-start", "10", "--time-zone",
                           "UTC", "--paper", "a4", "--to", "2024-01-15T12:00:30Z"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto document = json::parse(run.out);
  EXPECT_EQ(keys(document),
            (std::vector<std::string>{"embeddedImageCount", "embeddedVideoCount", "firstBates", "lastBates",
                                      "messageCount", "pageCount", "pageForMessage", "pdfs"}));
  EXPECT_EQ(document["pdfs"], json::array({pdf}));
  EXPECT_EQ(document["pageCount"], 2);
  EXPECT_EQ(document["firstBates"], "DEF000010");
  EXPECT_EQ(document["lastBates"], "DEF000011");
  EXPECT_EQ(document["messageCount"], 1);        // --to leaves out the second message
  EXPECT_EQ(document["embeddedImageCount"], 0);  // the attachment file is not a picture
  EXPECT_EQ(document["pageForMessage"], json::parse(R"({"1":1})"));
  EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
}

// ordered_json keeps members in the order they were read. Re-dumping with two-space indent plus a
// newline must reproduce the tool's standard output exactly, order included.
TEST(CliOutputTest, EachCommandPrintsTheWholeDocumentsTwoSpaceDump) {
  // Written a piece at a time, the output is still byte for byte what a dump of
  // the whole document gives: nesting, separators, empty lists, escapes.
  FixtureFolder f;
  f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
  // A second handle and chat so the conversation listing holds two entries.
  f.db.add(HandleRow{.rowID = 2, .id = "other@example.com"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "+15551230001", .handleIDs = {1}});
  f.db.add(ChatRow{.rowID = 2, .identifier = "other@example.com", .handleIDs = {2}});
  // The text holds a newline, quotes, a tab, multibyte characters and a control byte, each of
  // which the dump escapes or keeps in a set way.
  f.db.add(MessageRow{.rowID = 1,
                      .guid = "G1",
                      .text = "line one\nline \"two\"\ttab \xC3\xA9 \xF0\x9F\x91\x8D \x01",
                      .handleID = 1,
                      .date = f.date(0),
                      .chatIDs = {1}});
  // The text contains bytes that are not valid UTF-8. nlohmann's parse rejects such strings, so a
  // parse that succeeds here shows the tool printed this text in valid UTF-8. The date 90000 s is
  // 25 hours after G1.
  f.db.add(MessageRow{.rowID = 2,
                      .guid = "G2",
                      .text = "broken \xFF\xFE UTF-8",
                      .handleID = 1,
                      .date = f.date(90000),
                      .isFromMe = true,
                      .chatIDs = {1}});
  // The message in chat 2 gives the second conversation its own dates and count.
  f.db.add(MessageRow{.rowID = 3, .guid = "G3", .text = "elsewhere", .handleID = 2, .date = f.date(5), .chatIDs = {2}});
  // A plain-text attachment on G1, with no UTI.
  f.db.add(AttachmentRow{.rowID = 5,
                         .filename = "~/Library/Messages/Attachments/ab/notes.txt",
                         .transferName = "notes.txt",
                         .mimeType = "text/plain",
                         .totalBytes = 4,
                         .messageIDs = {1}});
  f.close();
  TempDir out;
  const std::string folder = f.folder().string();
  const std::string pdf = (out / "t.pdf").string();
  // The two --from 2030 cases select nothing, so their documents carry empty lists.
  const std::vector<std::vector<std::string>> cases = {
      {"conversations", "--folder", folder},
      {"messages", "--folder", folder, "--conversation", "+15551230001"},
      {"messages", "--folder", folder, "--conversation", "+15551230001", "--from", "2030-01-01T00:00:00Z"},
      {"render", "--folder", folder, "--conversation", "+15551230001", "--out", pdf},
      {"render", "--folder", folder, "--conversation", "+15551230001", "--out", (out / "empty.pdf").string(), "--from",
       "2030-01-01T00:00:00Z"},
  };
  for (const auto& arguments : cases) {
    // Labels a case by its command and, for longer commands, by the last argument: the date or the
    // PDF path.
    const std::string joined = arguments[0] + (arguments.size() > 5 ? " " + arguments.back() : "");
    const auto run = runCli(arguments);
    ASSERT_EQ(run.status, 0) << joined << ": " << run.err;
    EXPECT_EQ(run.out, nlohmann::ordered_json::parse(run.out).dump(2) + "\n") << joined;
  }
}

TEST(CliOutputTest, VersionIsPrinted) {
  const auto run = runCli({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "quorvel-cli 1.0\n");
}

// One undecodable picture attached to both messages must produce exactly one line on standard
// error, and nothing else there, in render and in export alike.
TEST(CliOutputTest, AnUndecodablePictureIsNamedOnceAndNoLibraryWarningIsPrinted) {
  FixtureFolder f;
  f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
  f.db.add(ChatRow{.rowID = 1, .identifier = "+15551230001", .handleIDs = {1}});
  f.db.add(MessageRow{.rowID = 1, .guid = "G1", .text = "look", .handleID = 1, .date = f.date(0), .chatIDs = {1}});
  f.db.add(MessageRow{.rowID = 2, .guid = "G2", .text = "again", .handleID = 1, .date = f.date(9), .chatIDs = {1}});
  // A HEIF header whose brands the decoder does not support: its loader logs a
  // warning about it through GLib.
  f.db.add(AttachmentRow{.rowID = 5,
                         .filename = "~/Library/Messages/Attachments/cd/IMG_2.heic",
                         .transferName = "IMG_2.heic",
                         .mimeType = "image/heic",
                         .uti = "public.heic",
                         .totalBytes = 20,
                         .messageIDs = {1, 2}});
  // The body is built with an explicit length of 20 because it contains NUL bytes, which would end
  // a C string early.
  const auto picture = f.attachmentFile("cd/IMG_2.heic", std::string("\0\0\0\x14"
                                                                     "ftypheic\0\0\0\0abcd",
                                                                     20));
  f.close();
  // The expected line names the attachment's path in the folder, which attachmentFile returns.
  const std::string said =
      "quorvel-cli: the picture " + picture.string() + " cannot be decoded; the transcript lists it as an attachment\n";
  TempDir out;
  const auto render = runCli(
      {"render", "--folder", f.folder().string(), "--conversation", "+15551230001", "--out", (out / "t.pdf").string()});
  ASSERT_EQ(render.status, 0) << render.err;
  // Equality with the whole standard error, not a find, is what rules out a second mention and any
  // library warning.
  EXPECT_EQ(render.err, said);
  EXPECT_EQ(json::parse(render.out)["embeddedImageCount"], 0);
  const auto exported = runCli({"export", "--folder", f.folder().string(), "--conversation", "+15551230001", "--into",
                                out.path().string(), "--name", "E"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.err, said);
}

// Paper "A4", an unknown zone and a non-numeric start are each refused with status 2, and none of
// them creates the PDF.
TEST_F(CliTest, RenderRefusesBadSettings) {
  TempDir out;
  const auto pdf = (out / "transcript.pdf").string();
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--paper", "A4"}, {"--time-zone", "Mars/Olympus"}, {"--bates-start", "many"}}) {
    std::vector<std::string> arguments = {"render", "--folder", f.folder().string(), "--conversation", "+15551230001",
                                          "--out",  pdf};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const auto run = runCli(arguments);
    EXPECT_EQ(run.status, 2) << extra[0];
  }
  // Checked once after all three runs, since all share one path.
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

// Same refusal as above without the permission case: "keep me" survives the unforced run and is
// replaced by a PDF once forced.
TEST_F(CliTest, RenderRefusesToReplaceAFileUnlessForced) {
  TempDir out;
  const auto pdf = (out / "transcript.pdf").string();
  const std::vector<std::string> render = {"render", "--folder", f.folder().string(), "--conversation", "+15551230001",
                                           "--out",  pdf};
  fixtures::MessagesFolderWriter::writeRaw(pdf, "keep me");
  const auto refused = runCli(render);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("already exists; give --force to replace it"), std::string::npos) << refused.err;
  EXPECT_EQ(readFile(pdf), "keep me");
  auto forced = render;
  forced.push_back("--force");
  ASSERT_EQ(runCli(forced).status, 0);
  EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
  // `{}` is the default-constructed end iterator, so the count is the number of entries in the
  // directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}), 1);  // no temporary left
}

// A conversation long enough to split, exported, split and verified by the tool.
class CliCourtTest : public ::testing::Test {
 protected:
  // Six messages, each a day apart, each with its own 900 by 700 JPEG (attachment rowIDs 11 to 16,
  // stored under p/). The pictures give the transcript enough size for the size limits below to
  // split it.
  void SetUp() override {
    f.db.add(HandleRow{.rowID = 1, .id = "+15551230001"});
    f.db.add(ChatRow{.rowID = 1, .identifier = "+15551230001", .handleIDs = {1}});
    for (int i = 1; i <= 6; ++i) {
      const std::string name = std::string("p/IMG_").append(std::to_string(i)).append(".jpeg");
      writeImage(f.folder() / "Attachments" / name, 900, 700, "jpeg");
      f.db.add(MessageRow{.rowID = i,
                          .guid = std::string("G").append(std::to_string(i)),
                          .text = "photo",
                          .handleID = 1,
                          .date = f.date(i * 86400),
                          .chatIDs = {1}});
      f.db.add(AttachmentRow{.rowID = 10 + i,
                             .filename = "~/Library/Messages/Attachments/" + name,
                             .transferName = "IMG.jpeg",
                             .mimeType = "image/jpeg",
                             .uti = "public.jpeg",
                             .totalBytes = 1,
                             .messageIDs = {i}});
    }
    f.close();
  }
  // The arguments every test here starts with: the command, then the folder and conversation.
  std::vector<std::string> transcript(const std::string& command) const {
    return {command, "--folder", f.folder().string(), "--conversation", "+15551230001"};
  }
  FixtureFolder f;
};

// Renders the whole transcript once to measure it. The limit is half its size in megabytes (bytes
// / 2 / 1e6), so a split must give at least two parts.
TEST_F(CliCourtTest, RenderWritesNumberedPartsBesideTheNamedFile) {
  TempDir out;
  auto whole = transcript("render");
  whole.insert(whole.end(), {"--out", (out / "whole.pdf").string()});
  ASSERT_EQ(runCli(whole).status, 0);
  const double megabytes = static_cast<double>(std::filesystem::file_size(out / "whole.pdf")) / 2 / 1e6;

  auto split = transcript("render");
  // std::to_string prints the limit with six decimal places, which the tool must parse back as
  // megabytes.
  split.insert(split.end(), {"--out", (out / "F.pdf").string(), "--max-pdf-size", std::to_string(megabytes)});
  const auto run = runCli(split);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto pdfs = json::parse(run.out)["pdfs"];
  ASSERT_GE(pdfs.size(), 2u);
  const std::string n = std::to_string(pdfs.size());
  for (std::size_t k = 0; k < pdfs.size(); ++k) {
    // Parts are named "F (part k of n).pdf" beside F.pdf, and each part's byte size must not
    // exceed the limit times 1e6.
    EXPECT_EQ(pdfs[k], (out / ("F (part " + std::to_string(k + 1) + " of " + n + ").pdf")).string());
    EXPECT_LE(std::filesystem::file_size(pdfs[k].get<std::string>()), static_cast<std::uintmax_t>(megabytes * 1e6));
  }
  // With a split, the plain name F.pdf itself is not written.
  EXPECT_FALSE(std::filesystem::exists(out / "F.pdf"));
  // Again: every part's name is taken now.
  const auto again = runCli(split);
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("F (part 1 of " + n + ").pdf already exists"), std::string::npos) << again.err;

  auto tooSmall = transcript("render");
  // 0.01 MB is 10,000 bytes. Page 1 cannot fit, so the run fails with status 1 and an explanation
  // naming that page.
  tooSmall.insert(tooSmall.end(), {"--out", (out / "G.pdf").string(), "--max-pdf-size", "0.01"});
  const auto failed = runCli(tooSmall);
  EXPECT_EQ(failed.status, 1);
  // The cover, the first page refused, shows no photo: its fonts make it large.
  EXPECT_NE(failed.err.find("Page 1 ("), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find(" because of the fonts it needs for the writing systems on it. Choose a larger limit."),
            std::string::npos)
      << failed.err;
  // On this failure no part file is left behind.
  EXPECT_FALSE(std::filesystem::exists(out / "G (part 1 of 2).pdf"));
}

TEST_F(CliCourtTest, VerifyPrintsWhatItFoundAndExitsByIt) {
  TempDir into;
  auto exportCommand = transcript("export");
  // 0.2 MB (200,000 bytes) splits the export into at least two PDFs. The summary's "pdf" is the
  // first of them.
  exportCommand.insert(exportCommand.end(), {"--into", into.path().string(), "--name", "E", "--max-pdf-size", "0.2"});
  const auto exported = runCli(exportCommand);
  ASSERT_EQ(exported.status, 0) << exported.err;
  const auto summary = json::parse(exported.out);
  ASSERT_GE(summary["pdfs"].size(), 2u);
  EXPECT_EQ(summary["pdf"], summary["pdfs"][0]);
  const std::string folder = summary["folder"];

  // An untouched folder verifies with status 0. The JSON has `ok` true, every file "ok", and empty
  // unlisted and unreadable lists.
  const auto clean = runCli({"verify", folder});
  ASSERT_EQ(clean.status, 0) << clean.err;
  const auto document = json::parse(clean.out);
  EXPECT_EQ(keys(document), (std::vector<std::string>{"files", "folder", "ok", "reportSHA256", "sha256sums",
                                                      "timestamp", "unlisted", "unreadable"}));
  EXPECT_EQ(document["ok"], true);
  EXPECT_EQ(document["folder"], folder);
  EXPECT_EQ(document["reportSHA256"], summary["reportSHA256"]);
  EXPECT_EQ(document["files"][0],
            json({{"file", "E (part 1 of " + std::to_string(summary["pdfs"].size()) + ").pdf"}, {"status", "ok"}}));
  EXPECT_EQ(document["unlisted"], json::array());
  EXPECT_EQ(document["unreadable"], json::array());
  EXPECT_NE(clean.err.find("Every file listed in verification.txt matches it ("), std::string::npos) << clean.err;

  // Removing part 2 and adding an unlisted file gives status 1. files[1] is reported "missing",
  // note.txt is reported under "unlisted", and standard error counts both.
  std::filesystem::remove(summary["pdfs"][1].get<std::string>());
  fixtures::MessagesFolderWriter::writeRaw(std::filesystem::path(folder) / "note.txt", "added");
  const auto tampered = runCli({"verify", folder});
  EXPECT_EQ(tampered.status, 1);
  const auto found = json::parse(tampered.out);
  EXPECT_EQ(found["ok"], false);
  EXPECT_EQ(found["files"][1]["status"], "missing");
  EXPECT_EQ(found["unlisted"], json::array({"note.txt"}));
  EXPECT_NE(tampered.err.find("1 file missing and 1 file not listed in verification.txt"), std::string::npos)
      << tampered.err;

  // Cutting verification.txt to 500 bytes leaves a report the tool cannot use. It prints no JSON
  // and fails with status 1 and the damaged-report message.
  std::filesystem::resize_file(std::filesystem::path(folder) / "verification.txt", 500);
  const auto truncated = runCli({"verify", folder});
  EXPECT_EQ(truncated.status, 1);
  EXPECT_TRUE(truncated.out.empty());
  EXPECT_NE(truncated.err.find("verification.txt is incomplete or damaged"), std::string::npos) << truncated.err;
}

// export --rsmf adds the RSMF file, which the summary names and verify checks
// like every other file.
TEST_F(CliCourtTest, ExportWithRsmfWritesTheFileAndVerifyChecksIt) {
  TempDir into;
  auto exportCommand = transcript("export");
  // --rsmf adds E.rsmf in the export folder, named after --name, and lists it in the summary's
  // "rsmf" array.
  exportCommand.insert(exportCommand.end(), {"--into", into.path().string(), "--name", "E", "--rsmf"});
  const auto exported = runCli(exportCommand);
  ASSERT_EQ(exported.status, 0) << exported.err;
  const auto summary = json::parse(exported.out);
  const std::filesystem::path folder = summary["folder"].get<std::string>();
  EXPECT_EQ(summary["rsmf"], json::array({(folder / "E.rsmf").string()}));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "E.rsmf"));

  const auto clean = runCli({"verify", folder.string()});
  ASSERT_EQ(clean.status, 0) << clean.err;

  std::string bytes = readFile(folder / "E.rsmf");
  // Flips one bit (0x20) in the middle third of the file, so the size stays the same but the
  // content differs.
  bytes[bytes.size() / 3] ^= 0x20;
  // The old file is removed first, so the tampered copy is written as a new file.
  std::filesystem::remove(folder / "E.rsmf");
  fixtures::MessagesFolderWriter::writeRaw(folder / "E.rsmf", bytes);
  const auto tampered = runCli({"verify", folder.string()});
  EXPECT_EQ(tampered.status, 1);
  std::vector<std::string> changed;
  const auto found = json::parse(tampered.out);
  for (const auto& file : found["files"]) {
    if (file["status"] != "ok")
      changed.push_back(file["file"].get<std::string>() + " " + file["status"].get<std::string>());
  }
  // Only E.rsmf differs, so it must be the one file whose status is not "ok", and that status is
  // "changed".
  EXPECT_EQ(changed, (std::vector<std::string>{"E.rsmf changed"})) << tampered.out;
}

// The offline timestamp: a request written beside the report, sent elsewhere,
// and the reply checked by verify.
TEST_F(CliCourtTest, ATimestampRequestAndItsReplyAreCheckedByVerify) {
  // The test authority needs openssl; without it the test is skipped, not failed.
  TestTimeAuthority authority;
  if (!authority.ready()) GTEST_SKIP() << "openssl could not make the test authority";
  TempDir into;
  auto exportCommand = transcript("export");
  exportCommand.insert(exportCommand.end(), {"--into", into.path().string(), "--name", "E"});
  const auto exported = runCli(exportCommand);
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::filesystem::path folder = json::parse(exported.out)["folder"].get<std::string>();

  // timestamp-request writes verification.tsq beside the report and prints its path and the
  // report's hash. Standard error gives the curl and openssl commands for sending the request and
  // reading the reply.
  const auto requested = runCli({"timestamp-request", folder.string()});
  ASSERT_EQ(requested.status, 0) << requested.err;
  const auto document = json::parse(requested.out);
  EXPECT_EQ(document["request"], (folder / "verification.tsq").string());
  EXPECT_EQ(document["reportSHA256"], Hashing::sha256Hex(folder / "verification.txt"));
  EXPECT_NE(requested.err.find("curl "), std::string::npos) << requested.err;
  EXPECT_NE(requested.err.find("openssl ts -reply -in verification.tsr"), std::string::npos) << requested.err;
  const std::string request = readFile(folder / "verification.tsq");
  // A second request finds verification.tsq present, is refused with status 2 and leaves its bytes
  // as they were.
  EXPECT_EQ(runCli({"timestamp-request", folder.string()}).status, 2) << "an existing request is kept";
  EXPECT_EQ(readFile(folder / "verification.tsq"), request);

  const auto reply = authority.reply(request);
  ASSERT_TRUE(reply);
  // The authority's reply is saved under the name verify looks for. Neither .tsq nor .tsr then
  // counts as unlisted.
  fixtures::MessagesFolderWriter::writeRaw(folder / "verification.tsr", *reply);
  // With --tsa-ca the reply's signature and chain are checked, giving status "verified".
  const auto checked = runCli({"verify", folder.string(), "--tsa-ca", authority.caFile().string()});
  EXPECT_EQ(checked.status, 0) << checked.err;
  const auto found = json::parse(checked.out);
  EXPECT_EQ(found["unlisted"], json::array());
  EXPECT_EQ(found["timestamp"]["status"], "verified");
  EXPECT_NE(checked.err.find("its signature and certificate chain were checked"), std::string::npos) << checked.err;

  // Without the CA the report still verifies with status 0. The timestamp is marked "signature not
  // checked" but its time, timeUTC, is the same.
  const auto unchecked = runCli({"verify", folder.string()});
  EXPECT_EQ(unchecked.status, 0) << unchecked.err;
  EXPECT_EQ(json::parse(unchecked.out)["timestamp"]["status"], "signature not checked");
  EXPECT_NE(unchecked.err.find("signature not checked"), std::string::npos) << unchecked.err;
  EXPECT_EQ(json::parse(unchecked.out)["timestamp"]["timeUTC"], found["timestamp"]["timeUTC"]);
}

// A command line under which quorvel-cli is held to file permissions: none
// for an unprivileged user; for root, setpriv without the capabilities that
// override them. Absent when root cannot give them up here.
std::optional<std::string> heldToPermissions() {
  // An empty string for a user other than root: runCli then adds nothing before the tool.
  if (::geteuid() != 0) return "";
  // Drops the two capabilities that let root bypass read and search permissions from the bounding
  // set. The trailing space lets it be used directly as a Launch prefix.
  const std::string wrapper = "setpriv --bounding-set -dac_override,-dac_read_search ";
  // A trial run of `true` under the wrapper. If it fails, root cannot give these capabilities up
  // here, and the caller skips.
  if (std::system((wrapper + "true >/dev/null 2>&1").c_str()) != 0) return std::nullopt;
  return wrapper;
}

// A folder verify cannot read could hide anything, so it fails the check.
TEST_F(CliCourtTest, VerifyFailsOnAFolderItCannotRead) {
  // Without the wrapper root would read a mode-000 folder anyway, and the test would not show
  // anything.
  const std::optional<std::string> wrapper = heldToPermissions();
  if (!wrapper) GTEST_SKIP() << "running as root without a way to give up overriding file permissions";
  TempDir into;
  auto exportCommand = transcript("export");
  exportCommand.insert(exportCommand.end(), {"--into", into.path().string(), "--name", "E"});
  const auto exported = runCli(exportCommand);
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::filesystem::path folder = json::parse(exported.out)["folder"].get<std::string>();

  // Two cases. Locking the added folder "hidden" leaves the listed photos "ok". Locking
  // "attachments" makes the listed photos "changed", and hidden/note.txt then appears under
  // unlisted.
  const struct {
    const char* what;
    std::string locked;  // made unreadable: mode 000
    std::string status;  // of the listed photos
  } cases[] = {
      {"an added folder holding a file", "hidden", "ok"},
      {"the folder of the listed photos", "attachments", "changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir scratch;
    const std::filesystem::path copy = scratch / "E";
    // Each case works on a fresh copy, so locking one folder cannot affect the next case or the
    // original export.
    std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
    fixtures::MessagesFolderWriter::writeRaw(copy / "hidden" / "note.txt", "added");
    // Mode 000 is set after note.txt is written, so the file exists but the locked folder cannot
    // be listed.
    std::filesystem::permissions(copy / c.locked, std::filesystem::perms::none);
    // Only verify runs under the wrapper; the copy and the permission changes are made by the test
    // process itself.
    const auto found = runCli({"verify", copy.string()}, {*wrapper});
    // Permissions are restored right after the run, before any check, so the scratch directory can
    // be removed whatever the checks find.
    std::filesystem::permissions(copy / c.locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(found.status, 1) << found.err;
    const auto document = json::parse(found.out);
    EXPECT_EQ(document["ok"], false);
    EXPECT_EQ(document["unreadable"], json::array({c.locked}));
    // When "hidden" is locked its note cannot be seen, so nothing is unlisted. When "attachments"
    // is locked, "hidden" is readable and its note is unlisted.
    EXPECT_EQ(document["unlisted"], c.locked == "hidden" ? json::array() : json::array({"hidden/note.txt"}));
    for (const auto& file : document["files"]) {
      const std::string name = file["file"];
      // Only files under attachments/ take the case's status; every other listed file must still
      // be "ok".
      EXPECT_EQ(file["status"], name.starts_with("attachments/") ? c.status : "ok") << name;
    }
    EXPECT_NE(found.err.find("1 folder cannot be read"), std::string::npos) << found.err;
  }
}

}  // namespace
}  // namespace quorvel
