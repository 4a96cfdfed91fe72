// make-tapback-folder OUT_DIR [--tapbacks N]
// Writes a Messages folder with one group conversation whose single message
// draws N tapback rows (a million by default): mostly emoji reactions, which
// accumulate, from forty people and the owner, mixed with other tapbacks that
// replace each other and with removals. Folding them is what the load then
// times. Fixed seed: the same arguments give the same database.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "MessagesFolderWriter.h"
#include "SeededRandom.h"

namespace fs = std::filesystem;
using namespace quorvel::fixtures;

namespace {

constexpr std::int64_t kPeople = 40;
const char* const kEmoji[] = {"\U0001F44D", "\U0001F602", "\U0001F525", "\U0001F480", "\u2764\uFE0F",
                              "\U0001F389", "\U0001F440", "\U0001F64F", "\U0001F914", "\U0001F60D"};

void generate(std::int64_t tapbacks, const fs::path& folder) {
  SeededRandom random(20240115);
  MessagesFolderWriter writer(folder, SchemaKind::current);
  writer.exec("PRAGMA journal_mode=OFF");
  writer.exec("PRAGMA synchronous=OFF");
  writer.begin();
  ChatRow chat{1, "chat100000000001", "Everyone", 43, "iMessage", {}};
  for (std::int64_t id = 1; id <= kPeople; ++id) {
    writer.add(HandleRow{id, "+1202555" + std::to_string(1000 + id), "iMessage"});
    chat.handleIDs.push_back(id);
  }
  writer.add(chat);
  const std::int64_t start = 1705320000;
  writer.add(MessageRow{.rowID = 1,
                        .guid = "TARGET-0000",
                        .text = "React to this",
                        .handleID = 1,
                        .date = writer.storedDate(start),
                        .chatIDs = {1}});
  for (std::int64_t i = 0; i < tapbacks; ++i) {
    const bool fromMe = random.below(10) == 0;
    MessageRow row;
    row.rowID = 2 + i;
    row.guid = "TAPBACK-" + std::to_string(i);
    row.handleID = fromMe ? 0 : 1 + static_cast<std::int64_t>(random.below(kPeople));
    row.isFromMe = fromMe;
    row.date = writer.storedDate(start + 1) + i;
    row.associatedGUID = "p:0/TARGET-0000";
    const std::uint64_t pick = random.below(100);
    if (pick < 80) {  // an emoji reaction: these accumulate
      row.associatedType = 2006;
      row.emoji = kEmoji[random.below(std::size(kEmoji))];
    } else if (pick < 95) {  // a tapback that replaces the person's last one
      row.associatedType = 2000 + static_cast<std::int64_t>(random.below(6));
    } else {  // a removal
      row.associatedType = 3000 + static_cast<std::int64_t>(random.below(7));
      if (row.associatedType == 3006) row.emoji = kEmoji[random.below(std::size(kEmoji))];
    }
    row.chatIDs = {1};
    writer.add(row);
    if (i % 100000 == 99999) {
      writer.commit();
      writer.begin();
    }
  }
  writer.finishWithIndexes();
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t tapbacks = 1'000'000;
  if (argc == 4 && std::strcmp(argv[2], "--tapbacks") == 0) {
    tapbacks = std::atoll(argv[3]);
  } else if (argc != 2) {
    tapbacks = -1;
  }
  if (tapbacks < 1) {
    std::fprintf(stderr, "usage: make-tapback-folder OUT_DIR [--tapbacks N]  (N at least 1)\n");
    return 2;
  }
  const fs::path target = fs::absolute(argv[1]);
  const std::optional<double> seconds =
      generateFolder("make-tapback-folder", target, [&](const fs::path& partial) { generate(tapbacks, partial); });
  if (!seconds) return 1;
  std::fprintf(stderr, "wrote %s with %lld tapbacks in %.0f s\n", (target / "chat.db").c_str(),
               static_cast<long long>(tapbacks), *seconds);
  return 0;
}
