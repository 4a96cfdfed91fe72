#include "DemoFolder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DemoImages.h"
#include "DemoScript.h"
#include "MessagesFolderWriter.h"
#include "SeededRandom.h"

namespace quorvel::demo {

namespace fs = std::filesystem;
using fixtures::AttachmentRow;
using fixtures::ChatRow;
using fixtures::HandleRow;
using fixtures::MessageRow;
using fixtures::MessagesFolderWriter;
using fixtures::SchemaKind;

namespace {

// `below` as an int, for indexes and small counts.
class Random : public fixtures::SeededRandom {
 public:
  using SeededRandom::SeededRandom;
  int below(int n) { return static_cast<int>(SeededRandom::below(static_cast<std::uint64_t>(n))); }
};

std::string uuid(Random& random) { return random.uuid(); }

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Day {
  int year, month, day;
};

constexpr Day civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = static_cast<int>(z - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp + (mp < 10 ? 3 : -9);
  return {static_cast<int>(yoe + era * 400) + (m <= 2), m, d};
}

// Unix time of a wall-clock time in New York. Daylight time ends on
// 2024-11-03 at 2:00 and starts again on 2025-03-09 at 2:00; the repeated hour
// on the first date is read as daylight time (its first occurrence).
std::int64_t newYork(int y, int m, int d, int hour, int minute, int second = 0) {
  const std::int64_t local = daysFromCivil(y, m, d) * 86400 + hour * 3600 + minute * 60 + second;
  const std::int64_t fallBack = daysFromCivil(2024, 11, 3) * 86400 + 2 * 3600;
  const std::int64_t springForward = daysFromCivil(2025, 3, 9) * 86400 + 3 * 3600;
  const bool daylight = local < fallBack || local >= springForward;
  return local + (daylight ? 4 : 5) * 3600;
}

constexpr std::int64_t kFirstDay = daysFromCivil(2024, 9, 3);
constexpr std::int64_t kLastDay = daysFromCivil(2025, 1, 30);

// Handles. The owner is never a handle.
enum : std::int64_t {
  kMayaIMessage = 1,
  kMayaSMS = 2,
  kSam = 3,
  kPriya = 4,
  kDev = 5,
  kChris = 6,
  kDad = 7,
  kLeo = 8,
};

const char* const kOwnerPhone = "+12125550147";
const char* const kOwnerEmail = "jordan.reyes@example.com";

struct Chat {
  std::int64_t rowID;
  std::string service;
  std::int64_t other;  // the other party of a one-to-one chat; 0 for the group
  std::string ownerAddress;
};

const Chat kMayaChat{1, "iMessage", kMayaIMessage, kOwnerPhone};
const Chat kMayaSMSChat{2, "SMS", kMayaSMS, kOwnerPhone};
const Chat kSamChat{3, "iMessage", kSam, kOwnerEmail};
const Chat kGroupChat{4, "iMessage", 0, kOwnerPhone};
const Chat kDadChat{5, "SMS", kDad, kOwnerPhone};
const Chat kLeoChat{6, "iMessage", kLeo, kOwnerEmail};

// Who writes a row: the owner (handle 0) or a handle.
struct Who {
  std::int64_t handle = 0;
  bool isMe() const { return handle == 0; }
};
constexpr Who kMe{};

struct PlannedAttachment {
  std::string directory;  // "<2 hex>/<2 digits>/<UUID>"
  std::string name;
  std::optional<std::string> mimeType;
  std::string uti;
  std::optional<std::string> bytes;  // absent: the row exists, the file does not
  std::int64_t totalBytes = 0;
  bool absolutePath = false;  // "/Users/jordan/Library/..." instead of "~/Library/..."
};

struct Planned {
  MessageRow row;
  std::vector<PlannedAttachment> attachments;
};

// Texts written from this day on by the owner are kept only in attributedBody,
// as a Mac on a recent system writes them.
constexpr std::int64_t kBodyOnlyFrom = daysFromCivil(2024, 12, 1);

class Planner {
 public:
  explicit Planner(Random& random) : random_(random) {}

  std::vector<Planned>& planned() { return planned_; }

  // A message with text; returns its GUID.
  std::string text(const Chat& chat, std::int64_t unixTime, Who who, const std::string& body) {
    auto& p = add(chat, unixTime, who);
    setBody(p.row, body, who, unixTime);
    texts_.emplace_back(p.row.guid, body);
    return p.row.guid;
  }

  // A message with attachments and an optional caption.
  std::string attachments(const Chat& chat, std::int64_t unixTime, Who who, std::vector<PlannedAttachment> files,
                          const std::string& caption = {}, bool audio = false) {
    auto& p = add(chat, unixTime, who);
    std::string body;
    for (std::size_t i = 0; i < files.size(); ++i) body += "\xEF\xBF\xBC";  // U+FFFC per attachment
    body += caption;
    setBody(p.row, body, who, unixTime);
    p.row.isAudioMessage = audio;
    p.attachments = std::move(files);
    texts_.emplace_back(p.row.guid, caption.empty() ? std::string("an image") : caption);
    return p.row.guid;
  }

  // A message edited once, `after` seconds later; its text lives only in attributedBody.
  std::string edited(const Chat& chat, std::int64_t unixTime, Who who, const std::string& finalText, int after) {
    auto& p = add(chat, unixTime, who);
    p.row.attributedBody = fixtures::archivedAttributedString(finalText);
    p.row.dateEdited = stored(unixTime + after);
    texts_.emplace_back(p.row.guid, finalText);
    return p.row.guid;
  }

  // A message with text whose row the caller completes (a reply, receipts, an
  // effect, a failed send, an edit history, a move to Recently Deleted).
  MessageRow& textRow(const Chat& chat, std::int64_t unixTime, Who who, const std::string& body) {
    text(chat, unixTime, who, body);
    return planned_.back().row;
  }

  // A row with neither text nor body (system notices, newer unsends).
  MessageRow& emptyRow(const Chat& chat, std::int64_t unixTime, Who who) { return add(chat, unixTime, who).row; }

  // The stored form of a Unix time.
  static std::int64_t stored(std::int64_t unixTime) { return fixtures::appleNanos(unixTime); }

  // A message unsent `after` seconds later: no text and no body remain.
  void unsent(const Chat& chat, std::int64_t unixTime, int after) {
    auto& p = add(chat, unixTime, kMe);
    p.row.dateRetracted = stored(unixTime + after);
  }

  // A tapback (2000...2006) or its removal (3000...3006) on the message `target`.
  void tapback(const Chat& chat, std::int64_t unixTime, Who who, const std::string& target, int type,
               std::optional<std::string> emoji = std::nullopt) {
    auto& p = add(chat, unixTime, who);
    // Vary the three stored forms of the target GUID as real databases do.
    const int form = random_.below(4);
    p.row.associatedGUID = (form == 0 ? "bp:" : form == 1 ? "" : "p:0/") + target;
    p.row.associatedType = type;
    p.row.emoji = std::move(emoji);
    const std::string quoted = "\xE2\x80\x9C" + quote(target) + "\xE2\x80\x9D";
    static const std::array<const char*, 7> verbs = {"Loved ",      "Liked ",      "Disliked ", "Laughed at ",
                                                     "Emphasized ", "Questioned ", "Reacted "};
    std::string body;
    if (type >= 3000) {
      body = "Removed a reaction from " + quoted;
    } else if (type == 2006) {
      body = "Reacted " + p.row.emoji.value_or("") + " to " + quoted;
    } else {
      body = verbs[static_cast<std::size_t>(type - 2000)] + quoted;
    }
    p.row.text = body;
    p.row.attributedBody = fixtures::archivedAttributedString(body);
  }

  // A group event row (item_type 1, 2 or 3) in the group chat.
  void event(std::int64_t unixTime, Who actor, int itemType, int actionType, std::int64_t otherHandle,
             std::optional<std::string> title = std::nullopt, std::vector<PlannedAttachment> files = {}) {
    auto& p = add(kGroupChat, unixTime, actor);
    p.row.itemType = itemType;
    p.row.groupActionType = actionType;
    p.row.otherHandle = otherHandle;
    p.row.groupTitle = std::move(title);
    p.attachments = std::move(files);
  }

  PlannedAttachment file(std::string name, std::optional<std::string> mime, std::string uti,
                         std::optional<std::string> bytes, std::string directory = {}) {
    if (directory.empty()) {
      char prefix[8];
      std::snprintf(prefix, sizeof prefix, "%02x/%02d", random_.below(256), random_.below(16));
      directory = std::string(prefix) + "/" + uuid(random_);
    }
    PlannedAttachment a;
    a.directory = std::move(directory);
    a.name = std::move(name);
    a.mimeType = std::move(mime);
    a.uti = std::move(uti);
    a.totalBytes = bytes ? static_cast<std::int64_t>(bytes->size()) : 0;
    a.bytes = std::move(bytes);
    return a;
  }

 private:
  Planned& add(const Chat& chat, std::int64_t unixTime, Who who) {
    Planned p;
    auto& row = p.row;
    row.guid = uuid(random_);
    // Real dates carry sub-second digits. A time of 0 is filled in later.
    row.date = unixTime == 0 ? 0 : stored(unixTime) + static_cast<std::int64_t>(random_.next() % 1000000000ULL);
    row.isFromMe = who.isMe();
    // An own message in a one-to-one chat names the other party; in a group, nobody.
    row.handleID = who.isMe() ? chat.other : who.handle;
    row.service = chat.service;
    row.destinationCallerID = chat.ownerAddress;
    row.chatIDs = {chat.rowID};
    planned_.push_back(std::move(p));
    return planned_.back();
  }

  static void setBody(MessageRow& row, const std::string& body, Who who, std::int64_t unixTime) {
    row.attributedBody = fixtures::archivedAttributedString(body);
    const bool bodyOnly = who.isMe() && (unixTime / 86400) >= kBodyOnlyFrom;
    if (!bodyOnly) row.text = body;
  }

  std::string quote(const std::string& guid) const {
    for (const auto& [g, t] : texts_) {
      if (g == guid) return t;
    }
    return "a message";
  }

  Random& random_;
  std::vector<Planned> planned_;
  std::vector<std::pair<std::string, std::string>> texts_;
};

// Writes a day's worth of small talk from the exchange pool: each line a few
// minutes after the one before, the owner taking one side.
class SmallTalk {
 public:
  SmallTalk(Planner& planner, Random& random) : planner_(planner), random_(random) {}

  // One-to-one: `days` chosen with probability `p` over [first, last].
  void oneToOne(const Chat& chat, const std::vector<Exchange>& pool, double p, std::int64_t first, std::int64_t last,
                std::vector<std::string>* guids = nullptr) {
    for (std::int64_t day = first; day <= last; ++day) {
      if (!random_.chance(p)) continue;
      const Exchange* exchange = pick(pool, day);
      if (exchange == nullptr) continue;
      const bool ownerFirst = random_.chance(0.5);
      std::int64_t t = startOf(day);
      for (const auto& line : exchange->lines) {
        const bool mine = (line.speaker == 0) == ownerFirst;
        const auto guid = planner_.text(chat, t, mine ? kMe : Who{chat.other}, line.text);
        if (guids != nullptr) guids->push_back(guid);
        t += 40 + random_.below(420);
      }
    }
  }

  // The group: speakers drawn from `members` (0 is the owner), never the same twice in a row.
  void group(const std::vector<Exchange>& pool, const std::vector<std::int64_t>& members, double p, std::int64_t first,
             std::int64_t last) {
    for (std::int64_t day = first; day <= last; ++day) {
      if (!random_.chance(p)) continue;
      const Exchange* exchange = pick(pool, day);
      if (exchange == nullptr) continue;
      std::int64_t t = startOf(day);
      std::int64_t previous = -1;
      for (const auto& line : exchange->lines) {
        std::int64_t speaker;
        do {
          speaker = members[static_cast<std::size_t>(random_.below(static_cast<int>(members.size())))];
        } while (speaker == previous);
        previous = speaker;
        planner_.text(kGroupChat, t, Who{speaker}, line.text);
        t += 30 + random_.below(600);
      }
    }
  }

 private:
  std::int64_t startOf(std::int64_t day) {
    const Day d = civilFromDays(day);
    return newYork(d.year, d.month, d.day, 8 + random_.below(14), random_.below(60), random_.below(60));
  }

  // An exchange whose months allow this day, not the one used last time.
  const Exchange* pick(const std::vector<Exchange>& pool, std::int64_t day) {
    const int month = civilFromDays(day).month;
    for (int attempt = 0; attempt < 20; ++attempt) {
      const auto index = static_cast<std::size_t>(random_.below(static_cast<int>(pool.size())));
      const auto& e = pool[index];
      if (&e == last_) continue;
      if (!e.months.empty() && std::find(e.months.begin(), e.months.end(), month) == e.months.end()) continue;
      last_ = &e;
      return &e;
    }
    return nullptr;
  }

  Planner& planner_;
  Random& random_;
  const Exchange* last_ = nullptr;
};

void planMaya(Planner& plan, SmallTalk& talk, Random& random) {
  const Who maya{kMayaIMessage}, mayaSMS{kMayaSMS};
  plan.text(kMayaChat, newYork(2024, 9, 3, 19, 12), maya, "Welcome back to the city! How was the move?");
  plan.text(kMayaChat, newYork(2024, 9, 3, 19, 20), kMe, "Exhausting. I own too many books. But I’m in!");
  talk.oneToOne(kMayaChat, friendExchanges(), 0.22, kFirstDay + 1, daysFromCivil(2024, 10, 14));

  const auto lake = plan.attachments(
      kMayaChat, newYork(2024, 9, 21, 17, 48), maya,
      {plan.file("IMG_2231.jpeg", "image/jpeg", "public.jpeg", encodeImage(Scene::lake, 1200, 900, "jpeg"))},
      "View from the cabin porch");
  plan.tapback(kMayaChat, newYork(2024, 9, 21, 17, 52), kMe, lake, 2000);
  plan.text(kMayaChat, newYork(2024, 9, 21, 17, 53), kMe, "Okay now I’m jealous");

  // Her phone was in for repair: two weeks of SMS from the same number.
  plan.text(kMayaSMSChat, newYork(2024, 10, 15, 8, 31), mayaSMS,
            "Hey it’s Maya, my iPhone’s in the shop so I’m on my old Android for a bit");
  plan.text(kMayaSMSChat, newYork(2024, 10, 15, 8, 40), kMe, "Ha, green bubbles it is. Hope it’s a quick fix");
  plan.text(kMayaSMSChat, newYork(2024, 10, 15, 8, 42), mayaSMS, "They said 10 days. Pray for me");
  talk.oneToOne(kMayaSMSChat, friendExchanges(), 0.45, daysFromCivil(2024, 10, 16), daysFromCivil(2024, 10, 28));
  plan.text(kMayaSMSChat, newYork(2024, 10, 29, 18, 5), mayaSMS, "Picking up my phone tomorrow!! Back to blue");

  plan.text(kMayaChat, newYork(2024, 10, 30, 12, 14), maya, "I’m back 🎉");
  const auto screenshot = plan.attachments(kMayaChat, newYork(2024, 10, 30, 12, 20), kMe,
                                           {plan.file("Screenshot 2024-10-30 at 12.19.44 PM.png", "image/png",
                                                      "public.png", encodeImage(Scene::screenshot, 600, 1000, "png"))},
                                           "Look what autocorrect did to my text to my boss");
  plan.tapback(kMayaChat, newYork(2024, 10, 30, 12, 21), maya, screenshot, 2003);
  plan.text(kMayaChat, newYork(2024, 10, 30, 12, 22), maya, "“Duck of the morning to you” is iconic");
  talk.oneToOne(kMayaChat, friendExchanges(), 0.2, daysFromCivil(2024, 10, 31), kLastDay);
  (void)random;
}

void planSam(Planner& plan, SmallTalk& talk) {
  const Who sam{kSam};
  std::vector<std::string> guids;
  plan.text(kSamChat, newYork(2024, 9, 4, 9, 2), sam, "Morning! Coffee before your 10 o’clock?");
  plan.text(kSamChat, newYork(2024, 9, 4, 9, 5), kMe, "Yes. Usual spot in 15");
  talk.oneToOne(kSamChat, friendExchanges(), 0.68, kFirstDay + 1, kLastDay, &guids);

  // A photo taken upright and stored sideways: the Exif orientation turns it.
  const auto tree =
      plan.attachments(kSamChat, newYork(2024, 9, 14, 16, 3), sam,
                       {plan.file("IMG_0001.jpeg", "image/jpeg", "public.jpeg",
                                  withExifOrientation(encodeImage(Scene::portrait, 1600, 1200, "jpeg"), 6),
                                  "ab/12/4F1C2A9E-7B3D-4E8A-9C61-2D5F0B8E7A13")},
                       "The oak by the trailhead finally turned");
  plan.tapback(kSamChat, newYork(2024, 9, 14, 16, 10), kMe, tree, 2000);
  plan.text(kSamChat, newYork(2024, 9, 14, 16, 11), kMe, "Gorgeous. Send me the trail name?");

  const auto joke =
      plan.text(kSamChat, newYork(2024, 9, 27, 20, 30), kMe,
                "My plant died because I “didn’t believe in it enough,” according to the guy at the nursery");
  plan.tapback(kSamChat, newYork(2024, 9, 27, 20, 31), sam, joke, 2003);

  const auto traffic =
      plan.text(kSamChat, newYork(2024, 10, 3, 17, 44), sam, "Traffic on the bridge is backed up an hour");
  plan.tapback(kSamChat, newYork(2024, 10, 3, 17, 45), kMe, traffic, 2002);

  // An edit and an unsend.
  plan.edited(kSamChat, newYork(2024, 10, 8, 18, 2), kMe, "Dinner at 8 at Rosalie’s? They had no 7:30 table", 95);
  plan.text(kSamChat, newYork(2024, 10, 8, 18, 6), sam, "8 is perfect");
  plan.unsent(kSamChat, newYork(2024, 10, 21, 22, 47), 41);
  plan.text(kSamChat, newYork(2024, 10, 21, 22, 49), sam, "Wait what did you just unsend 👀");
  plan.text(kSamChat, newYork(2024, 10, 21, 22, 50), kMe, "Nothing!! Wrong chat");

  // Liked, then the like taken back.
  const auto plans = plan.text(kSamChat, newYork(2024, 10, 25, 11, 15), sam, "Halloween party at Dana’s on Thursday?");
  plan.tapback(kSamChat, newYork(2024, 10, 25, 11, 20), kMe, plans, 2001);
  plan.tapback(kSamChat, newYork(2024, 10, 25, 13, 2), kMe, plans, 3001);
  plan.text(kSamChat, newYork(2024, 10, 25, 13, 3), kMe, "Actually I have a work thing, rain check");

  // The night the clocks go back: 1:40 daylight time, then 1:10 and 1:25 standard time.
  plan.text(kSamChat, 1730612400, sam, "Wait, is it 1:40 or did the clocks already go back?");
  plan.text(kSamChat, 1730614200, kMe, "It’s 1:10 now. We get the hour back");
  plan.text(kSamChat, 1730615100, sam, "Best night of the year");

  const auto job = plan.text(kSamChat, newYork(2024, 11, 12, 15, 31), kMe, "I got the job!!!");
  plan.tapback(kSamChat, newYork(2024, 11, 12, 15, 32), sam, job, 2006, "🎉");
  plan.tapback(kSamChat, newYork(2024, 11, 12, 15, 32, 40), sam, job, 2004);
  plan.text(kSamChat, newYork(2024, 11, 12, 15, 33), sam, "I KNEW IT. Celebration dinner on me");

  const auto odd = plan.text(kSamChat, newYork(2024, 12, 6, 10, 12), sam, "Is it weird to put ketchup on eggs");
  plan.tapback(kSamChat, newYork(2024, 12, 6, 10, 14), kMe, odd, 2005);
  plan.text(kSamChat, newYork(2024, 12, 6, 10, 14, 30), kMe, "Extremely. Hot sauce, always");

  plan.text(kSamChat, newYork(2025, 1, 1, 0, 2), sam, "Happy New Year! 🎆");
  const auto ny = plan.text(kSamChat, newYork(2025, 1, 1, 0, 4), kMe, "Happy New Year!! Here’s to a calmer one");
  plan.tapback(kSamChat, newYork(2025, 1, 1, 0, 5), sam, ny, 2000);
  plan.tapback(kSamChat, newYork(2025, 1, 1, 0, 5, 20), sam, ny, 2006, "🥂");

  // A sprinkle of tapbacks on the small talk, the owner's as well as Sam's.
  for (std::size_t i = 7; i < guids.size(); i += 23) {
    plan.tapback(kSamChat, 0, i % 2 ? kMe : sam, guids[i], 2000 + static_cast<int>(i % 5));
  }
}

void planGroup(Planner& plan, SmallTalk& talk) {
  const Who maya{kMayaIMessage}, sam{kSam}, priya{kPriya}, dev{kDev}, chris{kChris};
  plan.text(kGroupChat, newYork(2024, 9, 20, 18, 30), kMe, "Made a group for the lake house trip!");
  plan.event(newYork(2024, 9, 20, 18, 31), maya, 2, 0, 0, std::string("Lake House"));
  plan.text(kGroupChat, newYork(2024, 9, 20, 18, 33), chris, "Is this the Oct 18 weekend?");
  plan.text(kGroupChat, newYork(2024, 9, 20, 18, 35), priya, "Yes! Friday to Sunday");
  talk.group(groupExchanges(), {0, kMayaIMessage, kSam, kPriya, kChris}, 0.55, daysFromCivil(2024, 9, 21),
             daysFromCivil(2024, 9, 24));

  plan.event(newYork(2024, 9, 25, 12, 0), kMe, 1, 0, kDev);
  plan.text(kGroupChat, newYork(2024, 9, 25, 12, 1), kMe, "Added Dev, he’s driving up with us");
  plan.text(kGroupChat, newYork(2024, 9, 25, 12, 9), dev, "Hi all! Thanks for having me");
  talk.group(groupExchanges(), {0, kMayaIMessage, kSam, kPriya, kChris, kDev}, 0.55, daysFromCivil(2024, 9, 26),
             daysFromCivil(2024, 10, 1));

  plan.event(newYork(2024, 10, 2, 9, 15), priya, 2, 0, 0, std::string("Lake House Weekend"));
  const auto emphasised = plan.text(kGroupChat, newYork(2024, 10, 2, 9, 20), kMe,
                                    "Reminder: the deposit is due Friday, so Venmo by Thursday night please");
  plan.tapback(kGroupChat, newYork(2024, 10, 2, 9, 22), priya, emphasised, 2004);
  plan.text(kGroupChat, newYork(2024, 10, 5, 10, 40), chris,
            "So sorry everyone, I can’t make it after all. Have the best time!");
  plan.event(newYork(2024, 10, 5, 10, 41), chris, 3, 0, 0);

  plan.event(
      newYork(2024, 10, 10, 20, 12), sam, 3, 1, 0, std::nullopt,
      {plan.file("GroupPhoto.jpeg", "image/jpeg", "public.jpeg", encodeImage(Scene::groupIcon, 640, 640, "jpeg"))});
  const auto photoComment =
      plan.text(kGroupChat, newYork(2024, 10, 10, 20, 13), sam, "New group photo, you’re welcome");
  plan.tapback(kGroupChat, newYork(2024, 10, 10, 20, 15), maya, photoComment, 2005);
  talk.group(groupExchanges(), {0, kMayaIMessage, kSam, kPriya, kDev}, 0.6, daysFromCivil(2024, 10, 6),
             daysFromCivil(2024, 10, 17));

  plan.text(kGroupChat, newYork(2024, 10, 21, 9, 4), priya, "Thanks everyone, that was the best weekend");
  plan.text(kGroupChat, newYork(2024, 10, 21, 9, 10), maya, "Let’s make it a tradition");
  plan.text(kGroupChat, newYork(2024, 10, 21, 9, 12), kMe, "Same time next year?");
  plan.event(newYork(2024, 10, 28, 14, 30), priya, 1, 1, kDev);
  plan.text(kGroupChat, newYork(2024, 10, 28, 14, 31), priya, "Took Dev off since the trip’s over, he asked 🙂");
  plan.text(kGroupChat, newYork(2024, 12, 9, 19, 0), maya, "Holiday dinner at mine on the 21st?");
  plan.text(kGroupChat, newYork(2024, 12, 9, 19, 6), sam, "I’m in. I’ll bring wine");
  plan.text(kGroupChat, newYork(2024, 12, 9, 19, 30), kMe, "Yes! I’ll make the cranberry thing");
  plan.text(kGroupChat, newYork(2024, 12, 9, 20, 2), priya, "Count me in");
}

void planDad(Planner& plan, SmallTalk& talk) {
  const Who dad{kDad};
  talk.oneToOne(kDadChat, dadExchanges(), 0.13, kFirstDay, kLastDay);
  // Written with the absolute path of the owner's home folder.
  auto garden = plan.file("IMG_0458.jpeg", "image/jpeg", "public.jpeg", encodeImage(Scene::garden, 1024, 768, "jpeg"));
  garden.absolutePath = true;
  plan.attachments(kDadChat, newYork(2024, 9, 8, 11, 20), dad, {garden}, "The tomatoes this year!");
  plan.text(kDadChat, newYork(2024, 9, 8, 11, 45), kMe, "Wow Dad, save me some");
  // Offloaded to iCloud: the row is there, the file is not.
  auto offloaded = plan.file("IMG_0461.HEIC", "image/heic", "public.heic", std::nullopt);
  offloaded.totalBytes = 2431824;
  plan.attachments(kDadChat, newYork(2024, 11, 28, 16, 2), dad, {offloaded}, "Happy Thanksgiving from all of us");
  plan.text(kDadChat, newYork(2024, 11, 28, 16, 30), kMe, "Happy Thanksgiving! Miss you guys");
  plan.text(kDadChat, newYork(2024, 11, 2, 19, 0), dad,
            "Remember to change the batteries in your smoke detectors when the clocks change tonight");
  plan.text(kDadChat, newYork(2024, 11, 2, 19, 14), kMe, "On it");
}

void planLeo(Planner& plan, SmallTalk& talk) {
  const Who leo{kLeo};
  plan.text(kLeoChat, newYork(2024, 9, 17, 13, 0), leo, "Hey! It’s Leo from the climbing gym");
  plan.text(kLeoChat, newYork(2024, 9, 17, 13, 12), kMe, "Hi Leo! Good to hear from you");
  talk.oneToOne(kLeoChat, friendExchanges(), 0.05, daysFromCivil(2024, 9, 18), kLastDay);
  plan.attachments(kLeoChat, newYork(2024, 10, 19, 15, 40), leo,
                   {plan.file("IMG_0519.MOV", "video/quicktime", "com.apple.quicktime-movie", quickTimeMovie())},
                   "Finally sent the orange route");
  plan.text(kLeoChat, newYork(2024, 10, 19, 15, 47), kMe, "That last move!! Nice");
  plan.attachments(kLeoChat, newYork(2024, 11, 20, 8, 15), leo,
                   {plan.file("Audio Message.caf", std::nullopt, "com.apple.coreaudio-format", coreAudioFile())}, {},
                   true);
  plan.text(kLeoChat, newYork(2024, 11, 20, 8, 30), kMe, "Sorry, can’t listen right now, in a meeting. Text?");
}

// Messages in the writing systems a transcript must draw and give back as
// text: Arabic and Hebrew among English words, Devanagari, Thai, and emoji
// with a skin tone, a flag and a family. (A page with Chinese, Japanese or
// Korean on it needs more than the 60,000 bytes a file that the demo's split
// export allows, for the font.) Planned after every other row and dated after
// them, so that the rows before keep their draws and their row ids.
void planScripts(Planner& plan) {
  const Who maya{kMayaIMessage};
  const auto at = [](int hour, int minute) { return newYork(2025, 1, 31, hour, minute); };
  plan.text(kMayaChat, at(10, 2), maya, "Practising for the trip: مرحبا بالعالم means hello world");
  plan.text(kMayaChat, at(10, 5), kMe, "And in Hebrew it’s שלום עולם");
  plan.text(kMayaChat, at(10, 12), maya, "नमस्ते दुनिया and สวัสดีชาวโลก too");
  plan.text(kMayaChat, at(10, 15), kMe, "👍🏽 🇫🇷 👨‍👩‍👧");
}

}  // namespace

// One of each fact a faithful transcript shows beyond text: replies (one to
// a message moved to Recently Deleted), receipts, effects, a failed send, an
// edit history over two parts, both kinds of newer unsend, and the system
// rows shown as events. Planned after the conversations, so the rows before
// keep their draws.
// Each row is completed before the next is planned (planning moves rows).
void planFaithful(Planner& plan) {
  const Who sam{kSam};
  const auto at = [](int day, int hour, int minute) { return newYork(2025, 1, day, hour, minute); };
  const auto s = Planner::stored;

  const std::string hike = plan.text(kSamChat, at(28, 9, 15), sam, "Are we still doing the hike Saturday?");
  MessageRow& yes = plan.textRow(kSamChat, at(28, 9, 17), kMe, "Yes! Trailhead at 9, bring layers");
  yes.threadOriginatorGUID = hike;
  yes.dateDelivered = s(at(28, 9, 17) + 2);
  yes.dateRead = s(at(28, 9, 21));
  const std::string yesGUID = yes.guid;
  MessageRow& read = plan.textRow(kSamChat, at(28, 9, 22), sam, "Layers, got it. Should I bring the map?");
  read.dateRead = s(at(28, 9, 40));
  read.threadOriginatorGUID = yesGUID;

  MessageRow& edited = plan.textRow(kSamChat, at(28, 9, 41), kMe, "Meet at the north lot. Parking is free");
  edited.dateEdited = s(at(28, 9, 44));
  edited.messageSummaryInfo = fixtures::messageSummaryInfo(fixtures::MessageSummaryFacts{
      .editHistory = {{0,
                       {{static_cast<double>(fixtures::appleSeconds(at(28, 9, 41))), "Meet at the south lot."},
                        {static_cast<double>(fixtures::appleSeconds(at(28, 9, 44))), "Meet at the north lot."}}},
                      {1,
                       {{static_cast<double>(fixtures::appleSeconds(at(28, 9, 41))), "Parking is $5"},
                        {static_cast<double>(fixtures::appleSeconds(at(28, 9, 43))), "Parking is free"}}}}});

  MessageRow& failed = plan.textRow(kSamChat, at(28, 10, 2), kMe, "Running 5 min late");
  failed.error = 4;
  MessageRow& refused = plan.textRow(kSamChat, at(28, 10, 3), sam, "No rush, I’m not there either");
  refused.error = 4;  // recorded on a received row too: no note, only the spreadsheet says so

  MessageRow& unsent = plan.emptyRow(kSamChat, at(28, 10, 5), kMe);
  unsent.dateEdited = s(at(28, 10, 6));
  unsent.messageSummaryInfo = fixtures::messageSummaryInfo({.unsentParts = {0}});
  MessageRow& partly = plan.textRow(kSamChat, at(28, 10, 7), kMe, "Here’s the trail map");
  partly.dateEdited = s(at(28, 10, 8));
  partly.messageSummaryInfo = fixtures::messageSummaryInfo({.unsentParts = {1}});

  MessageRow& dreading = plan.textRow(kSamChat, at(28, 10, 12), sam, "Honestly I was dreading this hike a bit");
  dreading.chatIDs = {};
  dreading.recoverableChatIDs = {kSamChat.rowID};
  dreading.deleteDate = s(at(29, 8, 30));
  const std::string dreadingGUID = dreading.guid;
  MessageRow& answer = plan.textRow(kSamChat, at(28, 10, 14), kMe, "You’ll love it, I promise");
  answer.threadOriginatorGUID = dreadingGUID;
  answer.expressiveStyle = "com.apple.MobileSMS.expressivesend.impact";
  MessageRow& cheer = plan.textRow(kSamChat, at(28, 10, 15), kMe, "Saturday!!");
  cheer.expressiveStyle = "com.apple.messages.effect.CKConfettiEffect";

  plan.emptyRow(kSamChat, at(28, 19, 30), sam).itemType = 6;
  plan.emptyRow(kSamChat, at(28, 20, 5), sam).itemType = 4;
  MessageRow& kept = plan.emptyRow(kSamChat, at(28, 20, 9), kMe);
  kept.itemType = 5;
}

void writeDemoFolder(const fs::path& folder) {
  Random random(0x51A7E5C0FFEEULL);
  Planner plan(random);
  SmallTalk talk(plan, random);
  planMaya(plan, talk, random);
  planSam(plan, talk);
  planGroup(plan, talk);
  planDad(plan, talk);
  planLeo(plan, talk);
  planFaithful(plan);
  planScripts(plan);

  auto& planned = plan.planned();
  // Tapbacks planned without a time follow their target by a few minutes.
  for (auto& p : planned) {
    if (p.row.date != 0) continue;
    for (const auto& q : planned) {
      if (p.row.associatedGUID && p.row.associatedGUID->ends_with(q.row.guid)) {
        p.row.date = q.row.date + (60 + random.below(900)) * 1000000000LL;
        break;
      }
    }
  }
  // Row numbers follow time, as in a real database.
  std::stable_sort(planned.begin(), planned.end(),
                   [](const Planned& a, const Planned& b) { return a.row.date < b.row.date; });

  MessagesFolderWriter writer(folder, SchemaKind::current);
  writer.begin();
  writer.add(HandleRow{kMayaIMessage, "+12125550182", "iMessage"});
  writer.add(HandleRow{kMayaSMS, "+1 (212) 555-0182", "SMS"});
  writer.add(HandleRow{kSam, "sam.okafor@example.com", "iMessage"});
  writer.add(HandleRow{kPriya, "+13125550163", "iMessage"});
  writer.add(HandleRow{kDev, "+16465550119", "iMessage"});
  writer.add(HandleRow{kChris, "+17185550134", "iMessage"});
  writer.add(HandleRow{kDad, "+14155550199", "SMS"});
  writer.add(HandleRow{kLeo, "leo.hart@example.com", "iMessage"});

  writer.add(ChatRow{kMayaChat.rowID, "+12125550182", std::string(), 45, "iMessage", {kMayaIMessage}});
  writer.add(ChatRow{kMayaSMSChat.rowID, "+1 (212) 555-0182", std::string(), 45, "SMS", {kMayaSMS}});
  writer.add(ChatRow{kSamChat.rowID, "sam.okafor@example.com", std::string(), 45, "iMessage", {kSam}});
  writer.add(ChatRow{kGroupChat.rowID,
                     "chat493027761840215577",
                     std::string("Lake House Weekend"),
                     43,
                     "iMessage",
                     {kMayaIMessage, kSam, kPriya}});
  writer.add(ChatRow{kDadChat.rowID, "+14155550199", std::string(), 45, "SMS", {kDad}});
  writer.add(ChatRow{kLeoChat.rowID, "leo.hart@example.com", std::string(), 45, "iMessage", {kLeo}});

  std::int64_t messageID = 0, attachmentID = 0;
  for (auto& p : planned) {
    p.row.rowID = ++messageID;
    writer.add(p.row);
  }
  for (const auto& p : planned) {
    for (const auto& a : p.attachments) {
      const std::string relative = "Attachments/" + a.directory + "/" + a.name;
      const std::string home = a.absolutePath ? "/Users/jordan" : "~";
      writer.add(AttachmentRow{++attachmentID,
                               home + "/Library/Messages/" + relative,
                               a.name,
                               a.mimeType,
                               a.uti,
                               a.totalBytes,
                               {p.row.rowID}});
      if (a.bytes) writer.writeFile(relative, *a.bytes);
    }
  }
  writer.createIndexes();
  writer.commit();
  writer.close();
}

void writeDemoFolderAtomically(const fs::path& folder) {
  fixtures::writeFolderAtomically(folder, [](const fs::path& partial) { writeDemoFolder(partial); });
}

}  // namespace quorvel::demo
