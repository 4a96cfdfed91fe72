// Writing RSMF files: the manifest mapped case by case, the MIME wrapper and
// the zip as a reader sees them (every file through the checker, which
// validates the manifest against the format's schema), parts within the
// limits, and failures that leave nothing behind.
#include "QuorvelKit/RSMFWriter.h"

#include <gtest/gtest.h>

#include <set>
#include <system_error>

#include "MessagesFolderWriter.h"
#include "QuorvelKit/Formatting.h"
#include "QuorvelKit/Hashing.h"
#include "RSMFCheck.h"
#include "TempDir.h"
#include "rsmf/MimeWrapper.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::readFile;
using testing::TempDir;

// Converts Unix seconds to the Instant epoch by subtracting the reference offset; every message,
// receipt and edit time below is an offset from this start.
constexpr Instant kStart = 1705320000.0 - kReferenceDateUnixOffset;  // 2024-01-15 12:00 UTC

// rowIDs 1–4 keep the handles apart. kFormer is the only SMS handle, which is what later makes a
// group's platform mixed.
const Handle kFriend{.rowID = 1, .identifier = "+15551230001", .service = "iMessage"};
const Handle kMail{.rowID = 2, .identifier = "kim@example.com", .service = "iMessage"};
const Handle kFormer{.rowID = 3, .identifier = "+15551230003", .service = "SMS"};
const Handle kReactor{.rowID = 4, .identifier = "+15551230004", .service = "iMessage"};

// A contact name long enough that its encoded-words are folded.
const std::string kFriendName = "Zo\u00eb \u00d8deg\u00e5rd-\u0141ukasiewicz \u5c71\u7530\u592a\u90ce \u00c9lodie";

// Collects the value of every "custom" entry with the given name, in manifest order. An event
// without "custom" yields an empty vector.
std::vector<std::string> customValues(const json& event, const std::string& name) {
  std::vector<std::string> values;
  for (const json& entry : event.value("custom", json::array())) {
    if (entry["name"] == name) values.push_back(entry["value"]);
  }
  return values;
}

// Returns the first event whose id matches. On a miss it records a non-fatal failure and hands
// back a static null json, so the test goes on and its later comparisons fail instead of stopping
// it.
const json& eventWithID(const json& manifest, const std::string& id) {
  for (const json& event : manifest["events"]) {
    if (event.value("id", "") == id) return event;
  }
  static const json none;
  ADD_FAILURE() << "no event " << id;
  return none;
}

// Sorted file names in a folder, used to show that a write left exactly the expected files and
// nothing else.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

// The contact key holds the friend's digits without the leading +1, and the expected label still
// carries the name. The owner identifier becomes the "Me" participant.
class RSMFWriterTest : public ::testing::Test {
 protected:
  RSMFWriterTest() {
    options.timeZone = "America/New_York";
    options.ownerIdentifier = "+15550001111";
    options.contactNames = {{"5551230001", kFriendName}};
  }

  // With no bytes the path is never written, giving an attachment whose file cannot be read. With
  // an empty string the file exists but holds zero bytes. totalBytes follows the byte count either
  // way.
  Attachment attachment(std::int64_t rowID, const std::string& name, std::optional<std::string> bytes) {
    const fs::path path = sources / name;
    if (bytes) fixtures::MessagesFolderWriter::writeRaw(path, *bytes);
    return Attachment{.rowID = rowID,
                      .fileURL = path,
                      .transferName = name,
                      .totalBytes = static_cast<std::int64_t>(bytes.value_or("").size())};
  }

  // The guid is "G" plus the id, and the date is id minutes after kStart (id 1 → kStart + 60). A
  // message with no sender handle counts as sent by the owner.
  static Message text(std::int64_t id, std::optional<std::string> body, std::optional<Handle> from) {
    Message m{.id = id, .guid = "G" + std::to_string(id), .date = kStart + id * 60.0, .isFromMe = !from};
    m.senderHandle = std::move(from);
    m.service = "iMessage";
    m.text = std::move(body);
    return m;
  }

  // An event is a text with no body whose kind carries the sentence that the writer classifies.
  static Message event(std::int64_t id, std::string sentence, std::optional<Handle> from) {
    Message m = text(id, std::nullopt, std::move(from));
    m.kind = Message::Kind::event(std::move(sentence));
    return m;
  }

  // Pages of three messages from page 1 on, but for the ids in `withoutPage`.
  std::vector<fs::path> write(const Conversation& conversation, const std::vector<Message>& messages,
                              const RSMF::Settings& settings = {}, const fs::path& into = {},
                              const std::set<std::int64_t>& withoutPage = {}) {
    // Each message gets page 1 + index / 3, so indexes 0–2 share page 1 and 3–5 page 2. Ids in
    // withoutPage get no page, and the indexing does not shift for them. Attachment copies are
    // then planned from these pages before the writer runs, targeting "Exhibit 4.rsmf" in out
    // unless another folder is given.
    result = ExportResult{};
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (!withoutPage.contains(messages[i].id)) result.pageForMessage[messages[i].id] = 1 + static_cast<int>(i / 3);
    }
    copies = planAttachmentCopies(messages, result, options, {});
    return RSMF::write(conversation, messages, result, options, copies, source,
                       (into.empty() ? out.path() : into) / "Exhibit 4.rsmf", settings);
  }

  // The direct conversation has one other participant. The group is flagged isGroup, which the
  // manifest reports as type "channel".
  Conversation direct{.id = "+15551230001", .participants = {kFriend}};
  Conversation group{.id = "chat-trip", .participants = {kFriend, kMail}, .displayName = "Trip", .isGroup = true};
  TempDir sources;
  TempDir out;
  ExportOptions options;
  SourceInfo source{kStart, std::string(64, 'a'), kStart, "Examiner-PC", "Linux user examiner on Debian"};
  ExportResult result;
  AttachmentCopies copies;
};

TEST_F(RSMFWriterTest, AOneToOneConversationMapsEveryKindOfMessage) {
  // 4 + 5000 + 2 = 5006 bytes, the size expected in the event's attachment entry.
  const std::string photoBytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(5000, '\x7F') + "\xFF\xD9";
  Message photo = text(1, "Photo from the trail", kFriend);
  photo.attachments = {attachment(11, "IMG_0001.jpeg", photoBytes)};
  // The two "loved" reactions from the owner and the friend fold into one entry with count 2,
  // while the emoji reaction stays a separate entry.
  photo.reactions = {
      Reaction{.kind = ReactionKind::loved, .isFromMe = true, .date = kStart + 70},
      Reaction{.kind = ReactionKind::emoji, .emoji = "\U0001F44D", .senderHandle = kFriend, .date = kStart + 71},
      Reaction{.kind = ReactionKind::loved, .senderHandle = kFriend, .date = kStart + 72}};
  Message reply = text(2, "Lovely", std::nullopt);
  reply.replyToGUID = "G1";
  reply.deliveredDate = kStart + 125;
  reply.readDate = kStart + 185;
  Message edited = text(3, "third", std::nullopt);
  edited.editHistory = {{.part = 0, .date = kStart + 180, .text = "first"},
                        {.part = 0, .date = kStart + 190, .text = "second"}};
  edited.editedDate = kStart + 200;
  Message deleted = text(4, "gone soon", kFriend);
  deleted.deletedDate = kStart + 900;
  // No body plus a retraction date: the event body is the empty string and the retraction time
  // goes to an "unsent" custom field.
  Message unsent = text(5, std::nullopt, std::nullopt);
  unsent.retractedDate = kStart + 310;
  Message unavailable = text(6, "two files", kFriend);
  // absent.heic is never written and empty.txt is empty. Neither is listed as an attachment; each
  // goes to its own custom field, so the AttachmentCount header stays at 1.
  unavailable.attachments = {attachment(61, "absent.heic", std::nullopt), attachment(62, "empty.txt", "")};
  // The reply target is not among the messages, so no parent is written. Its readDate on an
  // incoming message becomes a read receipt by the owner. Id 7 is left without a page below, so it
  // gets no bates value.
  Message elsewhere = text(7, "answering an old one", kFriend);
  elsewhere.replyToGUID = "NOT-IN-THIS-FILE";
  elsewhere.readDate = kStart + 480;
  // A copy of an outgoing message flipped to incoming but still without a handle. It maps to the
  // "Unknown sender" participant P3.
  const Message unknown = text(8, "who is this?", std::nullopt);
  Message stranger = unknown;
  stranger.isFromMe = false;
  const std::vector<Message> messages{photo, reply, edited, deleted, unsent, unavailable, elsewhere, stranger};

  const std::vector<fs::path> written = write(direct, messages, {}, {}, {7});
  ASSERT_EQ(written, std::vector<fs::path>{out / "Exhibit 4.rsmf"});
  const json checked = testing::checkRSMF(written);
  ASSERT_FALSE(checked.is_null());
  const json& file = checked["files"][0];
  const json& manifest = file["manifest"];
  const std::string owner = "Me (+1 555-000-1111)";
  const std::string friendLabel = kFriendName + " (+1 555-123-0001)";

  // The counts cover all eight events but only the one attachment that was readable and not empty.
  EXPECT_EQ(file["headers"]["X-RSMF-EventCount"], "8");
  EXPECT_EQ(file["headers"]["X-RSMF-AttachmentCount"], "1");
  EXPECT_EQ(file["headers"]["X-RSMF-Participants"], owner + ", " + friendLabel + ", Unknown sender");
  // BeginDate is message 1's date. EndDate is message 8's date, kStart + 480; the deletion at
  // kStart + 900 does not extend it.
  EXPECT_EQ(file["headers"]["X-RSMF-BeginDate"], Formatting::iso8601UTC(kStart + 60));
  EXPECT_EQ(file["headers"]["X-RSMF-EndDate"], Formatting::iso8601UTC(kStart + 480));
  // The non-ASCII names travel as folded encoded-words within 78 characters.
  const std::string raw = readFile(written[0]);
  // The head runs up to the first blank line, which ends the MIME header block.
  const std::string head = raw.substr(0, raw.find("\r\n\r\n"));
  EXPECT_NE(head.find("X-RSMF-Participants: =?UTF-8?B?"), std::string::npos);
  // The min with head.size() lets the last line, which has no CRLF before the blank line, still be
  // measured; start = end + 2 skips the CRLF.
  for (std::size_t start = 0, end; start < head.size(); start = end + 2) {
    end = std::min(head.find("\r\n", start), head.size());
    EXPECT_LE(end - start, 78u) << head.substr(start, end - start);
  }

  EXPECT_EQ(manifest["version"], "2.0.0");
  // The owner comes first as P1, then the friend, then the unknown sender, which has no
  // account_id.
  EXPECT_EQ(manifest["participants"],
            json::parse(R"([{"id":"P1","display":")" + owner + R"(","account_id":"+15550001111"},
                            {"id":"P2","display":")" +
                        friendLabel + R"(","account_id":"+15551230001"},
                            {"id":"P3","display":"Unknown sender"}])"));
  const json& conversation = manifest["conversations"][0];
  EXPECT_EQ(conversation["id"], "+15551230001");
  EXPECT_EQ(conversation["display"], options.conversationTitle(direct));
  EXPECT_EQ(conversation["platform"], "iMessage");
  EXPECT_EQ(conversation["type"], "direct");
  EXPECT_EQ(conversation["participants"], json({"P1", "P2", "P3"}));
  EXPECT_EQ(conversation["custodian"], "P1");

  std::vector<std::string> order;
  for (const json& e : manifest["events"]) order.push_back(e["id"]);
  // Events keep the input message order.
  EXPECT_EQ(order, (std::vector<std::string>{"G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8"}));

  const json& first = eventWithID(manifest, "G1");
  // The copy name joins the page's bates label, the attachment rowID and the transfer name; page 1
  // maps to QV000002 here.
  const std::string copyName = attachmentCopyNameOnPage(options, result, 1, photo.attachments[0]);
  EXPECT_EQ(copyName, "QV000002-11-IMG_0001.jpeg");
  EXPECT_EQ(first["attachments"],
            json::parse(R"([{"id":")" + copyName + R"(","display":"IMG_0001.jpeg","size":5006}])"));
  // The hash in the zip entry must equal the hash of the source file, so the attachment is stored
  // byte for byte.
  EXPECT_EQ(file["entries"][copyName]["sha256"], Hashing::sha256Hex(*photo.attachments[0].fileURL));
  EXPECT_TRUE(file["entries"][copyName]["stored"]);
  EXPECT_EQ(first["reactions"], json::parse(R"([{"value":"Loved","count":2,"participants":["P1","P2"]},
                                                {"value":"\ud83d\udc4d","count":1,"participants":["P2"]}])"));
  // kStart + 60 shown in America/New_York at offset -05:00 reads 07:01:00.
  EXPECT_EQ(first["timestamp"], "2024-01-15T07:01:00-05:00");
  EXPECT_EQ(first["direction"], "incoming");
  EXPECT_EQ(first["participant"], "P2");
  EXPECT_EQ(customValues(first, "rowid"), std::vector<std::string>{"1"});
  EXPECT_EQ(customValues(first, "bates"), std::vector<std::string>{"QV000002"});

  const json& second = eventWithID(manifest, "G2");
  EXPECT_EQ(second["parent"], "G1");
  EXPECT_EQ(second["direction"], "outgoing");
  // In a direct conversation the receipts on an outgoing message are credited to the other side,
  // P2. kStart + 125 and + 185 read 07:02:05 and 07:03:05.
  EXPECT_EQ(second["read_receipts"],
            json::parse(R"([{"participant":"P2","timestamp":"2024-01-15T07:02:05-05:00","action":"delivered"},
                            {"participant":"P2","timestamp":"2024-01-15T07:03:05-05:00","action":"read"}])"));
  // The history texts "first" and "second", plus the current text, give two edits. Each edit is
  // stamped with the later version's time: the second history entry at 190, then editedDate at
  // 200.
  EXPECT_EQ(
      eventWithID(manifest, "G3")["edits"],
      json::parse(R"([{"participant":"P1","timestamp":"2024-01-15T07:03:10-05:00","previous":"first","new":"second"},
                            {"participant":"P1","timestamp":"2024-01-15T07:03:20-05:00","previous":"second","new":"third"}])"));
  EXPECT_EQ(eventWithID(manifest, "G4")["deleted"], true);
  EXPECT_FALSE(eventWithID(manifest, "G1").contains("deleted"));
  EXPECT_EQ(eventWithID(manifest, "G5")["body"], "");
  EXPECT_EQ(customValues(eventWithID(manifest, "G5"), "unsent"),
            std::vector<std::string>{Formatting::iso8601UTC(kStart + 310)});

  const json& sixth = eventWithID(manifest, "G6");
  EXPECT_FALSE(sixth.contains("attachments"));
  EXPECT_EQ(customValues(sixth, "missing_attachment"),
            std::vector<std::string>{std::string("absent.heic \u2014 ") + kAttachmentFileNotReadable});
  EXPECT_EQ(customValues(sixth, "empty_attachment"), std::vector<std::string>{"empty.txt"});

  // Without a page, id 7 has no bates custom field, while page 1 messages carry QV000002.
  const json& seventh = eventWithID(manifest, "G7");
  EXPECT_FALSE(seventh.contains("parent"));
  EXPECT_TRUE(customValues(seventh, "bates").empty());
  EXPECT_EQ(seventh["read_receipts"],
            json::parse(R"([{"participant":"P1","timestamp":"2024-01-15T07:08:00-05:00","action":"read"}])"));
  EXPECT_EQ(eventWithID(manifest, "G8")["participant"], "P3");
  for (const json& e : manifest["events"]) EXPECT_EQ(e["importance"], "normal");

  // The same arguments give the same bytes.
  const TempDir again;
  const std::vector<fs::path> rewritten = write(direct, messages, {}, again.path(), {7});
  EXPECT_EQ(readFile(rewritten[0]), raw);
}

TEST_F(RSMFWriterTest, AGroupKeepsReceiptTimesAsCustomFieldsAndMapsItsEvents) {
  // An SMS message in a group: its delivered and read times go to custom fields rather than
  // read_receipts, as the checks on G1 below require.
  Message hello = text(1, "hello all", kFormer);
  hello.service = "SMS";
  hello.deliveredDate = kStart + 65;
  hello.readDate = kStart + 70;
  Message answer = text(2, "hi", std::nullopt);
  // The reactor is a handle outside the conversation's participants and still gets a participant
  // entry, P5.
  answer.reactions = {Reaction{.kind = ReactionKind::liked, .senderHandle = kReactor, .date = kStart + 130}};
  // The last sentence quotes a name that itself reads like an "added" event, and its expected type
  // is "unknown", not "join".
  const std::vector<Message> messages{
      event(3, "You added +15551230003 to the conversation", std::nullopt),
      hello,
      answer,
      event(4, "+15551230003 left the conversation", kFormer),
      event(5, "kim@example.com removed +15551230001 from the conversation", kMail),
      event(6, "You named the conversation \u201CTrip added a to the conversation\u201D", std::nullopt),
  };
  const json checked = testing::checkRSMF(write(group, messages));
  ASSERT_FALSE(checked.is_null());
  const json& manifest = checked["files"][0]["manifest"];

  const json& conversation = manifest["conversations"][0];
  EXPECT_EQ(conversation["type"], "channel");
  EXPECT_EQ(conversation["platform"], "iMessage/SMS");
  std::vector<std::string> accounts;
  for (const json& p : manifest["participants"]) accounts.push_back(p.value("account_id", ""));
  // The owner comes first, then the conversation's participants in their listed order, then
  // handles met only in messages, in order of appearance.
  EXPECT_EQ(accounts, (std::vector<std::string>{"+15550001111", "+15551230001", "kim@example.com", "+15551230003",
                                                "+15551230004"}));
  // The handle whose identifier is an email address also gets an email field.
  EXPECT_EQ(manifest["participants"][2]["email"], "kim@example.com");

  std::vector<std::string> types;
  for (const json& e : manifest["events"]) types.push_back(e["type"]);
  EXPECT_EQ(types, (std::vector<std::string>{"join", "message", "message", "leave", "leave", "unknown"}));
  EXPECT_EQ(manifest["events"][0]["body"], "You added +15551230003 to the conversation");
  EXPECT_EQ(manifest["events"][0]["participant"], "P1");
  // The removal event is credited to the handle that removed someone, kMail (P3), not to the
  // handle removed.
  EXPECT_EQ(manifest["events"][4]["participant"], "P3");

  const json& greeting = eventWithID(manifest, "G1");
  EXPECT_FALSE(greeting.contains("read_receipts"));
  EXPECT_EQ(customValues(greeting, "delivered"), std::vector<std::string>{Formatting::iso8601UTC(kStart + 65)});
  EXPECT_EQ(customValues(greeting, "read"), std::vector<std::string>{Formatting::iso8601UTC(kStart + 70)});
  EXPECT_EQ(eventWithID(manifest, "G2")["reactions"],
            json::parse(R"([{"value":"Liked","count":1,"participants":["P5"]}])"));
}

TEST_F(RSMFWriterTest, MoreEventsThanTheLimitMakePartsThatEachStandAlone) {
  Message first = text(1, "with a", kFriend);
  first.attachments = {attachment(11, "a.jpeg", "aaaa")};
  Message near = text(3, "near reply", std::nullopt);
  near.replyToGUID = "G1";
  Message far = text(4, "far reply", std::nullopt);
  far.replyToGUID = "G1";
  Message fifth = text(5, "with b", kFriend);
  fifth.attachments = {attachment(12, "b.jpeg", "bbbbbb")};
  const std::vector<Message> messages{
      first, text(2, "two", kFriend), near, far, fifth, text(6, "six", kFriend), text(7, "seven", kFriend)};

  // Seven events with at most three per part split 3, 3, 1. Only the three parts, named with "part
  // i of n", end up in the folder.
  const std::vector<fs::path> written = write(direct, messages, {.limits = {.maxEvents = 3}});
  ASSERT_EQ(written, (std::vector<fs::path>{out / "Exhibit 4 (part 1 of 3).rsmf", out / "Exhibit 4 (part 2 of 3).rsmf",
                                            out / "Exhibit 4 (part 3 of 3).rsmf"}));
  EXPECT_EQ(names(out.path()).size(), 3u);
  const json checked = testing::checkRSMF(written);
  ASSERT_FALSE(checked.is_null());
  const json& files = checked["files"];
  // Every part shares one collection id, in the header and in the manifest.
  const std::string collection = files[0]["headers"]["X-RSMF-EventCollectionID"];
  std::vector<std::string> counts;
  std::vector<std::set<std::string>> entries;
  for (const json& file : files) {
    EXPECT_EQ(file["headers"]["X-RSMF-EventCollectionID"], collection);
    EXPECT_EQ(file["manifest"]["eventcollectionid"], collection);
    counts.push_back(file["headers"]["X-RSMF-EventCount"]);
    std::set<std::string> names;
    for (const auto& [name, facts] : file["entries"].items()) names.insert(name);
    entries.push_back(names);
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"3", "3", "1"}));
  // With three messages per page, the first message lands on page 1 (QV000002) and the fifth on
  // page 2 (QV000003). Each part's zip holds just the attachments of its own events plus the
  // manifest.
  EXPECT_EQ(entries[0], (std::set<std::string>{"rsmf_manifest.json", "QV000002-11-a.jpeg"}));
  EXPECT_EQ(entries[1], (std::set<std::string>{"rsmf_manifest.json", "QV000003-12-b.jpeg"}));
  EXPECT_EQ(entries[2], (std::set<std::string>{"rsmf_manifest.json"}));
  // G3 shares a part with G1 and keeps its parent. G4 falls in part 2, so its parent link is
  // dropped and the part can be read on its own.
  EXPECT_EQ(eventWithID(files[0]["manifest"], "G3")["parent"], "G1");
  EXPECT_FALSE(eventWithID(files[1]["manifest"], "G4").contains("parent"));
  EXPECT_NE(files[1]["note"].get<std::string>().find("part 2 of 3"), std::string::npos);
}

TEST_F(RSMFWriterTest, AnAttachmentOverTheByteLimitGetsAPartOfItsOwn) {
  constexpr std::int64_t kLimit = 60'000;
  Message big = text(2, "the video", kFriend);
  // 80 000 bytes exceed the 60 000 limit by themselves, so this message cannot share a part with
  // anything.
  big.attachments = {attachment(21, "clip.mov", std::string(80'000, 'v'))};
  const std::vector<Message> messages{text(1, "before", kFriend), big, text(3, "after", kFriend),
                                      text(4, "later", kFriend)};

  const std::vector<fs::path> written = write(direct, messages, {.limits = {.maxBytes = kLimit}});
  ASSERT_EQ(written.size(), 3u);
  const json checked = testing::checkRSMF(written);
  ASSERT_FALSE(checked.is_null());
  std::vector<std::string> counts;
  for (const json& file : checked["files"]) counts.push_back(file["headers"]["X-RSMF-EventCount"]);
  // Parts of 1, 1 and 2 events: before, the video alone, then the last two. Only the lone part's
  // note says it holds one event alone.
  EXPECT_EQ(counts, (std::vector<std::string>{"1", "1", "2"}));
  EXPECT_NE(checked["files"][1]["note"].get<std::string>().find("holds one event alone"), std::string::npos);
  EXPECT_EQ(checked["files"][0]["note"].get<std::string>().find("holds one event alone"), std::string::npos);
  // Only the parts without the video are held to the limit; the middle part cannot meet it.
  EXPECT_LE(static_cast<std::int64_t>(fs::file_size(written[0])), kLimit);
  EXPECT_LE(static_cast<std::int64_t>(fs::file_size(written[2])), kLimit);
}

TEST_F(RSMFWriterTest, AFailureLeavesNoFileOfTheCallBehind) {
  Message first = text(1, "with a", kFriend);
  first.attachments = {attachment(11, "a.jpeg", "aaaa")};
  Message second = text(2, "with b", kFriend);
  second.attachments = {attachment(12, "b.jpeg", "bbbb")};
  const std::vector<Message> messages{first, second};
  const RSMF::Settings split{.limits = {.maxEvents = 1}};

  // An attachment file that goes away after the plan: the first part was
  // written, and is removed again.
  result = ExportResult{.pageForMessage = {{1, 1}, {2, 1}}};
  copies = planAttachmentCopies(messages, result, options, {});
  fs::remove(*second.attachments[0].fileURL);
  EXPECT_THROW(RSMF::write(direct, messages, result, options, copies, source, out / "Exhibit 4.rsmf", split),
               fs::filesystem_error);
  EXPECT_TRUE(names(out.path()).empty());

  // A target that exists is kept as it is, unless it may be replaced.
  fixtures::MessagesFolderWriter::writeRaw(out / "Exhibit 4.rsmf", "earlier");
  const std::vector<Message> one{first};
  try {
    write(direct, one);
    ADD_FAILURE() << "an existing file was replaced";
  } catch (const fs::filesystem_error& failure) {
    EXPECT_EQ(failure.code(), std::errc::file_exists);
  }
  EXPECT_EQ(readFile(out / "Exhibit 4.rsmf"), "earlier");
  EXPECT_EQ(names(out.path()), std::vector<std::string>{"Exhibit 4.rsmf"});
  write(direct, one, {.replaceExisting = true});
  EXPECT_FALSE(testing::checkRSMF({out / "Exhibit 4.rsmf"}).is_null());
}

TEST(RSMFHeaderTest, ValuesThatAreNotPlainASCIIBecomeFoldedEncodedWords) {
  struct Case {
    std::string value;
    bool encoded;
  };
  // The cases: plain ASCII stays as it is; 122 characters with blanks fold unencoded; a CR LF
  // inside the value and a literal encoded-word prefix are both encoded; a long value with one
  // non-ASCII character is encoded; and a value made only of non-ASCII text is encoded.
  const Case cases[] = {
      {"Me (+1 555-000-1111), +1 555-123-0001", false},
      {std::string(40, 'a') + " " + std::string(40, 'b') + " " + std::string(40, 'c'), false},
      {"Mallory\r\nBcc: everyone@example.com", true},
      {"=?UTF-8?B?looks encoded?=", true},
      {std::string(60, 'x') + "\u00e9" + std::string(100, 'y'), true},
      {"\u5c71\u7530\u592a\u90ce \U0001F44D\U0001F3FD", true},
  };
  for (const Case& c : cases) {
    const std::string field = detail::headerField("X-RSMF-Participants", c.value);
    SCOPED_TRACE(field);
    ASSERT_TRUE(field.ends_with("\r\n"));
    std::vector<std::string> lines;
    // Splits on CRLF. Because the field ends with CRLF, the last find lands two characters before
    // the end, and start then reaches field.size().
    for (std::size_t start = 0, end; start < field.size(); start = end + 2) {
      end = field.find("\r\n", start);
      lines.push_back(field.substr(start, end - start));
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), 78u);
      if (i > 0) {
        EXPECT_TRUE(lines[i].starts_with(" ")) << "a continuation line starts without a blank";
      }
      if (c.encoded) {
        // The first line's encoded-word follows the field name and colon, and each later line's
        // follows its leading blank. Each word is held to 75 characters, the encoded-word limit of
        // MIME headers.
        const std::string word =
            i == 0 ? lines[i].substr(std::string("X-RSMF-Participants: ").size()) : lines[i].substr(1);
        EXPECT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?=")) << word;
        EXPECT_LE(word.size(), 75u);
      }
    }
    // Unencoded folding only inserts CRLF before an existing blank, so removing the CRLFs must
    // give back "name: value" exactly.
    if (!c.encoded) {
      std::string unfolded;
      for (const std::string& line : lines) unfolded += line;
      EXPECT_EQ(unfolded, "X-RSMF-Participants: " + c.value);
    }
  }
}

}  // namespace
}  // namespace quorvel
