// make-attachment-folder OUT_DIR [--total-mb N]
// Writes a Messages folder for the export benchmark: one conversation (with
// +12025550143) of 500 messages whose attachment files add up to about N MB
// (default 2048). The mix follows a phone's camera roll: a few long videos of
// 100–300 MB take somewhat less than half of the bytes, the rest are items of
// 2–5 MB (short clips and scanned documents), and a handful are real JPEG
// photos that the transcript decodes and shows. Clips, videos and documents
// carry their format's leading bytes followed by random bytes, so nothing can
// compress or share blocks, and the transcript only names them. Fixed seed:
// the same arguments give the same folder.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DemoImages.h"
#include "MessagesFolderWriter.h"
#include "SeededRandom.h"

namespace fs = std::filesystem;
using namespace quorvel::fixtures;

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kMessages = 500;
constexpr int kRealPhotos = 8;
const char* const kCorrespondent = "+12025550143";

struct Options {
  fs::path folder;
  std::int64_t totalMB = 2048;
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--total-mb" && i + 1 < argc) {
      options.totalMB = std::atoll(argv[++i]);
      if (options.totalMB < 16) return false;
    } else if (!arg.empty() && arg[0] != '-' && options.folder.empty()) {
      options.folder = arg;
    } else {
      return false;
    }
  }
  return !options.folder.empty();
}

enum class Kind { photo, clip, document, video };

struct PlannedFile {
  Kind kind;
  std::int64_t bytes;  // for photos: filled in when the JPEG is encoded
  std::string name;
};

struct TypeOf {
  const char* mime;
  const char* uti;
};

TypeOf typeOf(Kind kind) {
  switch (kind) {
    case Kind::photo: return {"image/jpeg", "public.jpeg"};
    case Kind::document: return {"application/pdf", "com.adobe.pdf"};
    case Kind::clip:
    case Kind::video: break;
  }
  return {"video/quicktime", "com.apple.quicktime-movie"};
}

// The files, in the order they are attached: the budget split into videos and
// items of 2–5 MB, with the real photos spread among them.
std::vector<PlannedFile> plan(SeededRandom& random, std::int64_t totalBytes) {
  std::vector<PlannedFile> files;
  std::int64_t videoBytes = 0;
  while (videoBytes + 100 * kMiB <= totalBytes * 45 / 100) {
    const std::int64_t size =
        std::min(totalBytes * 45 / 100 - videoBytes, (100 + static_cast<std::int64_t>(random.below(201))) * kMiB);
    files.push_back({Kind::video, size, {}});
    videoBytes += size;
  }
  std::int64_t rest = totalBytes - videoBytes;
  while (rest > 0) {
    const std::int64_t size = std::min(rest, 2 * kMiB + static_cast<std::int64_t>(random.below(3 * kMiB)));
    files.push_back({random.below(10) < 6 ? Kind::clip : Kind::document, size, {}});
    rest -= size;
  }
  // Real photos replace the first items of 2–5 MB after a shuffle; their own
  // size is whatever the encoder makes.
  for (std::size_t i = files.size(); i > 1; --i) std::swap(files[i - 1], files[random.below(i)]);
  int photos = 0;
  for (auto& file : files) {
    if (file.kind != Kind::video && photos < kRealPhotos) {
      file.kind = Kind::photo;
      ++photos;
    }
  }
  int number = 1000;
  for (auto& file : files) {
    char name[32];
    const char* pattern = file.kind == Kind::photo      ? "IMG_%04d.jpeg"
                          : file.kind == Kind::document ? "Scan %04d.pdf"
                                                        : "IMG_%04d.MOV";
    std::snprintf(name, sizeof name, pattern, number++);
    file.name = name;
  }
  return files;
}

// Writes `bytes` bytes: `header` then random bytes, in 1 MiB blocks.
void writeRandomFile(const fs::path& path, const std::string& header, std::int64_t bytes, SeededRandom& random) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path.string());
  std::vector<std::uint64_t> block(kMiB / 8);
  std::int64_t written = 0;
  bool first = true;
  while (written < bytes) {
    for (auto& word : block) word = random.next();
    char* data = reinterpret_cast<char*>(block.data());
    if (first) {
      std::copy(header.begin(), header.end(), data);
      first = false;
    }
    const std::int64_t count = std::min<std::int64_t>(kMiB, bytes - written);
    out.write(data, static_cast<std::streamsize>(count));
    written += count;
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string headerOf(Kind kind) {
  if (kind == Kind::document) return "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  return quorvel::demo::quickTimeMovie().substr(0, 28);  // the ftyp and wide boxes
}

std::int64_t generate(const Options& options, const fs::path& folder) {
  SeededRandom random(0xA77AC4ULL);
  MessagesFolderWriter writer(folder, SchemaKind::current);
  writer.exec("PRAGMA journal_mode=OFF");
  writer.exec("PRAGMA synchronous=OFF");
  writer.begin();
  writer.add(HandleRow{1, kCorrespondent, "iMessage"});
  writer.add(ChatRow{1, kCorrespondent, std::string(), 45, "iMessage", {1}});

  std::vector<PlannedFile> files = plan(random, options.totalMB * kMiB);
  // Which message each file belongs to: spread over the conversation, now and
  // then two or three on one message, as when several are sent together.
  std::vector<std::int64_t> owner(files.size());
  for (auto& id : owner) id = 1 + static_cast<std::int64_t>(random.below(kMessages));
  std::sort(owner.begin(), owner.end());

  const std::int64_t firstUnix = 1704067200;  // 2024-01-01
  std::size_t nextFile = 0;
  for (std::int64_t id = 1; id <= kMessages; ++id) {
    MessageRow row;
    row.rowID = id;
    row.guid = random.uuid();
    row.date = appleNanos(firstUnix + id * 3 * 3600) + static_cast<std::int64_t>(random.below(1000000000));
    row.isFromMe = random.below(2) == 0;
    row.handleID = 1;
    row.destinationCallerID = std::string("+12025550199");
    row.chatIDs = {1};
    const bool hasFiles = nextFile < files.size() && owner[nextFile] == id;
    std::string text = hasFiles ? std::string("\xEF\xBF\xBC") : std::string();
    if (!hasFiles || random.below(3) == 0) {
      text += "Message " + std::to_string(id) + ": sending the files from the weekend, more to come later.";
    }
    row.text = text;
    row.attributedBody = archivedAttributedString(text);
    writer.add(row);
    for (; nextFile < files.size() && owner[nextFile] == id; ++nextFile) {
      auto& file = files[nextFile];
      char directory[16];
      std::snprintf(directory, sizeof directory, "%02llx/%02llu", static_cast<unsigned long long>(random.below(256)),
                    static_cast<unsigned long long>(random.below(16)));
      const fs::path relative = fs::path("Attachments") / directory / random.uuid() / file.name;
      if (file.kind == Kind::photo) {
        const std::string jpeg = quorvel::demo::encodeImage(
            nextFile % 2 ? quorvel::demo::Scene::lake : quorvel::demo::Scene::garden, 4032, 3024, "jpeg");
        writer.writeFile(relative, jpeg);
        file.bytes = static_cast<std::int64_t>(jpeg.size());
      } else {
        writeRandomFile(folder / relative, headerOf(file.kind), file.bytes, random);
      }
      const TypeOf type = typeOf(file.kind);
      writer.add(AttachmentRow{static_cast<std::int64_t>(nextFile + 1),
                               "~/Library/Messages/" + relative.string(),
                               file.name,
                               std::string(type.mime),
                               std::string(type.uti),
                               file.bytes,
                               {id}});
    }
  }
  writer.commit();
  writer.begin();
  writer.createIndexes();
  writer.commit();
  writer.close();

  std::int64_t total = 0;
  for (const auto& file : files) total += file.bytes;
  std::fprintf(stderr, "  %zu attachments: %lld videos, %lld photos\n", files.size(),
               static_cast<long long>(
                   std::count_if(files.begin(), files.end(), [](const auto& f) { return f.kind == Kind::video; })),
               static_cast<long long>(kRealPhotos));
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: make-attachment-folder OUT_DIR [--total-mb N]  (N at least 16)\n");
    return 2;
  }
  const fs::path target = fs::absolute(options.folder);
  std::int64_t total = 0;
  const std::optional<double> seconds = generateFolder(
      "make-attachment-folder", target, [&](const fs::path& partial) { total = generate(options, partial); });
  if (!seconds) return 1;
  std::fprintf(stderr, "wrote %s: conversation %s, %.1f MB of attachments in %.0f s\n", target.c_str(), kCorrespondent,
               static_cast<double>(total) / 1e6, *seconds);
  return 0;
}
