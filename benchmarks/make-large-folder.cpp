// make-large-folder OUT_DIR [--messages N] [--chats N]
// Writes a large Messages folder for the benchmarks: about a million messages
// in a few thousand chats, one person's conversation (an iMessage chat and an
// SMS chat that merge) holding about an eighth of them, realistic text sizes,
// an attributedBody and a summary blob on every row, tapbacks, link payloads,
// group events and attachment rows (whose files are absent). Fixed seed: the
// same arguments give the same database.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MessagesFolderWriter.h"
#include "SeededRandom.h"

namespace fs = std::filesystem;
using namespace quorvel::fixtures;

namespace {

using Random = SeededRandom;

std::string uuid(Random& random) { return random.uuid(); }

const char* const kWords[] = {
    "the",    "and",      "you",     "that",    "was",     "for",    "are",   "with",   "his",     "they",   "I",
    "at",     "be",       "this",    "have",    "from",    "or",     "one",   "had",    "by",      "word",   "but",
    "not",    "what",     "all",     "were",    "we",      "when",   "your",  "can",    "said",    "there",  "use",
    "an",     "each",     "which",   "she",     "do",      "how",    "their", "if",     "will",    "up",     "other",
    "about",  "out",      "many",    "then",    "them",    "these",  "so",    "some",   "her",     "would",  "make",
    "like",   "him",      "into",    "time",    "has",     "look",   "two",   "more",   "go",      "see",    "number",
    "no",     "way",      "could",   "people",  "my",      "than",   "first", "been",   "call",    "who",    "its",
    "now",    "find",     "long",    "down",    "day",     "did",    "get",   "come",   "made",    "may",    "part",
    "dinner", "tomorrow", "tonight", "weekend", "meeting", "coffee", "later", "sounds", "good",    "thanks", "okay",
    "home",   "work",     "running", "late",    "haha",    "love",   "great", "sorry",  "don’t",   "can’t",  "it’s",
    "I’m",    "you’re",   "that’s",  "let’s",   "what’s",  "we’re",  "I’ll",  "won’t",  "didn’t",  "pizza",  "train",
    "park",   "movie",    "game",    "school",  "kids",    "dog",    "store", "lunch",  "tickets", "flight", "hotel",
    "car",
};
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];

// A message text whose length follows what real histories show: mostly short,
// some paragraphs, a few long pastes.
std::string messageText(Random& random) {
  const double r = random.unit();
  const std::size_t target = r < 0.70   ? 5 + random.below(55)
                             : r < 0.92 ? 60 + random.below(140)
                             : r < 0.99 ? 200 + random.below(600)
                                        : 800 + random.below(2200);
  std::string text;
  while (text.size() < target) {
    if (!text.empty()) text += ' ';
    text += kWords[random.below(kWordCount)];
  }
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (random.below(3) == 0) text += random.below(2) ? "?" : "!";
  return text;
}

// A stand-in for message_summary_info: a small binary property list.
std::string summaryInfo(Random& random) {
  std::string out("bplist00\xd3\x01\x02\x03\x04\x05\x06", 15);
  const std::size_t n = 40 + random.below(80);
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(random.next() & 0xFF);
  return out;
}

// A stand-in for a rich-link payload (a few kilobytes of archived metadata).
std::string linkPayload(Random& random) {
  std::string out("bplist00\xd4\x01\x02\x03\x04", 13);
  const std::size_t n = 1500 + random.below(5000);
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(random.next() & 0xFF);
  return out;
}

struct Options {
  fs::path folder;
  std::int64_t messages = 1000000;
  std::int64_t chats = 3000;
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--messages" || arg == "--chats") && i + 1 < argc) {
      const long long value = std::atoll(argv[++i]);
      if (value <= 0) return false;
      (arg == "--messages" ? options.messages : options.chats) = value;
    } else if (!arg.empty() && arg[0] != '-' && options.folder.empty()) {
      options.folder = arg;
    } else {
      return false;
    }
  }
  return !options.folder.empty() && options.chats >= 4;
}

struct ChatPlan {
  std::int64_t rowID;
  bool group;
  std::string service;
  std::int64_t handle;                // one-to-one: the other party
  std::string identifier;             // one-to-one: the other party's address
  std::vector<std::int64_t> members;  // group: the other parties
  std::deque<std::string> recent;     // GUIDs of recent messages, for tapbacks
};

void generate(const Options& options, const fs::path& folder) {
  Random random(0xBE7C4A11ULL);
  MessagesFolderWriter writer(folder, SchemaKind::current);
  writer.exec("PRAGMA journal_mode=OFF");
  writer.exec("PRAGMA synchronous=OFF");
  writer.exec("PRAGMA cache_size=-262144");
  writer.begin();

  // Handles: the heavy correspondent on iMessage and SMS (the number stored
  // two ways), then one per further chat, with a share of e-mail addresses.
  writer.add(HandleRow{1, "+12025550100", "iMessage"});
  writer.add(HandleRow{2, "+1 (202) 555-0100", "SMS"});
  std::vector<ChatPlan> chats;
  chats.push_back({1, false, "iMessage", 1, "+12025550100", {}, {}});
  chats.push_back({2, false, "SMS", 2, "+1 (202) 555-0100", {}, {}});
  std::int64_t nextHandle = 3;
  for (std::int64_t c = 3; c <= options.chats; ++c) {
    const bool group = random.below(10) == 0;
    ChatPlan chat{c, group, random.below(5) == 0 ? "SMS" : "iMessage", 0, {}, {}, {}};
    if (group) {
      chat.service = "iMessage";
      const std::int64_t size = 2 + static_cast<std::int64_t>(random.below(7));
      for (std::int64_t m = 0; m < size; ++m) {
        chat.members.push_back(3 + static_cast<std::int64_t>(random.below(
                                       static_cast<std::uint64_t>(std::max<std::int64_t>(1, nextHandle - 3)))));
      }
      std::sort(chat.members.begin(), chat.members.end());
      chat.members.erase(std::unique(chat.members.begin(), chat.members.end()), chat.members.end());
    } else {
      char id[64];
      if (random.below(4) == 0) {
        std::snprintf(id, sizeof id, "person%lld@example.com", static_cast<long long>(nextHandle));
      } else {
        // Area code and last four digits together name the handle: no repeats.
        std::snprintf(id, sizeof id, "+1%03lld555%04lld", static_cast<long long>(201 + nextHandle / 10000),
                      static_cast<long long>(nextHandle % 10000));
      }
      const std::string identifier = id;
      writer.add(HandleRow{nextHandle, identifier, chat.service});
      chat.handle = nextHandle++;
      chat.identifier = identifier;
    }
    chats.push_back(std::move(chat));
  }

  // Chat rows. The heavy correspondent's two chats take about an eighth of the
  // messages; the rest follow a long-tailed spread.
  std::vector<double> weights(chats.size());
  weights[0] = 0.105;
  weights[1] = 0.02;
  double tail = 0;
  for (std::size_t i = 2; i < chats.size(); ++i) tail += 1.0 / std::pow(static_cast<double>(i), 0.95);
  for (std::size_t i = 2; i < chats.size(); ++i) weights[i] = 0.875 / std::pow(static_cast<double>(i), 0.95) / tail;
  std::vector<double> cumulative(chats.size());
  double sum = 0;
  for (std::size_t i = 0; i < chats.size(); ++i) cumulative[i] = (sum += weights[i]);

  for (auto& chat : chats) {
    if (chat.group) {
      writer.add(ChatRow{chat.rowID, "chat" + std::to_string(100000000000ULL + random.below(900000000000ULL)),
                         random.below(2) ? std::optional<std::string>("Group " + std::to_string(chat.rowID))
                                         : std::optional<std::string>(""),
                         43, chat.service, chat.members});
    } else {
      writer.add(ChatRow{chat.rowID, chat.identifier, std::string(), 45, chat.service, {chat.handle}});
    }
  }

  // Messages in time order over nine years, so row numbers follow dates.
  const std::int64_t firstUnix = 1451606400;  // 2016-01-01
  const std::int64_t span = 9LL * 365 * 86400;
  std::int64_t attachmentID = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> attachments;  // (attachment, message)
  for (std::int64_t id = 1; id <= options.messages; ++id) {
    auto& chat = chats[static_cast<std::size_t>(
        std::lower_bound(cumulative.begin(), cumulative.end(), random.unit() * sum) - cumulative.begin())];
    MessageRow row;
    row.rowID = id;
    row.guid = uuid(random);
    row.date =
        appleNanos(firstUnix + span * id / options.messages) + static_cast<std::int64_t>(random.below(1000000000));
    row.isFromMe = random.below(100) < 45;
    row.service = chat.service;
    row.destinationCallerID = std::string("+12025550199");
    row.chatIDs = {chat.rowID};
    if (chat.group) {
      row.handleID = row.isFromMe ? 0 : chat.members[random.below(chat.members.size())];
    } else {
      row.handleID = chat.handle;
    }
    const double kind = random.unit();
    if (kind < 0.045 && !chat.recent.empty()) {
      // A tapback on a recent message; now and then an emoji one or a removal.
      const auto& target = chat.recent[random.below(chat.recent.size())];
      const auto which = random.below(100);
      row.associatedType = which < 8    ? 2006
                           : which < 14 ? 3000 + static_cast<std::int64_t>(random.below(6))
                                        : 2000 + static_cast<std::int64_t>(random.below(6));
      if (row.associatedType == 2006) row.emoji = std::string("😂");
      row.associatedGUID = "p:0/" + target;
      row.text = "Loved “" + target.substr(0, 8) + "”";
      row.attributedBody = archivedAttributedString(*row.text);
    } else if (chat.group && kind < 0.047) {
      row.itemType = 1 + static_cast<std::int64_t>(random.below(3));
      row.groupActionType = static_cast<std::int64_t>(random.below(2));
      row.otherHandle = chat.members[random.below(chat.members.size())];
      if (row.itemType == 2) row.groupTitle = "Group " + std::to_string(chat.rowID);
    } else {
      std::string text = messageText(random);
      const bool attachment = random.below(100) < 3;
      if (attachment) text = "\xEF\xBF\xBC" + (random.below(2) ? text : std::string());
      if (!text.empty()) row.attributedBody = archivedAttributedString(text);
      // Texts sent from a recent Mac live only in attributedBody.
      if (random.below(100) >= 12 || text.empty()) row.text = text;
      if (random.below(100) < 3) row.payloadData = linkPayload(random);
      if (attachment) attachments.emplace_back(++attachmentID, id);
      chat.recent.push_back(row.guid);
      if (chat.recent.size() > 30) chat.recent.pop_front();
    }
    row.messageSummaryInfo = summaryInfo(random);
    writer.add(row);
    if (id % 200000 == 0) {
      writer.commit();
      writer.begin();
      std::fprintf(stderr, "  %lld messages\n", static_cast<long long>(id));
    }
  }

  for (const auto& [attachment, message] : attachments) {
    const std::string guid = uuid(random);
    char directory[16];
    std::snprintf(directory, sizeof directory, "%02llx/%02llu", static_cast<unsigned long long>(random.below(256)),
                  static_cast<unsigned long long>(random.below(16)));
    const std::string name = "IMG_" + std::to_string(1000 + attachment % 9000) + ".jpeg";
    writer.add(AttachmentRow{attachment,
                             "~/Library/Messages/Attachments/" + std::string(directory) + "/" + guid + "/" + name,
                             name,
                             std::string("image/jpeg"),
                             std::string("public.jpeg"),
                             static_cast<std::int64_t>(200000 + random.below(3000000)),
                             {message}});
  }
  std::fprintf(stderr, "  indexes\n");
  writer.finishWithIndexes();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: make-large-folder OUT_DIR [--messages N] [--chats N]  (N of chats at least 4)\n");
    return 2;
  }
  const fs::path target = fs::absolute(options.folder);
  const std::optional<double> seconds =
      generateFolder("make-large-folder", target, [&](const fs::path& partial) { generate(options, partial); });
  if (!seconds) return 1;
  std::fprintf(stderr, "wrote %s (%.1f MB) in %.0f s\n", (target / "chat.db").c_str(),
               static_cast<double>(fs::file_size(target / "chat.db")) / 1e6, *seconds);
  return 0;
}
