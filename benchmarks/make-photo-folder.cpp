// make-photo-folder OUT_DIR [--photos N] [--messages M] [--format jpeg|heic]
// Writes a Messages folder for the photo benchmark: one conversation (with
// +12025550143) of N messages (default 200), each with one 12-megapixel photo
// (4032 × 3024) that the transcript decodes into a thumbnail. With M greater
// than N the conversation has M messages, the photos spread evenly among
// text messages (the RSMF benchmark's 100,000 messages with 2,000 photos). Two scenes
// alternate, with a camera's grain over them so that they take the bytes of a
// phone photo (some 3 MB as JPEG) rather than compress to almost nothing; each
// photo is a file of its own. HEIC photos are encoded from the grainy PNG by
// heif-enc, which must be on the PATH.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "DemoImages.h"
#include "MessagesFolderWriter.h"
#include "SeededRandom.h"

namespace fs = std::filesystem;
using namespace quorvel::fixtures;

namespace {

const char* const kCorrespondent = "+12025550143";
constexpr int kWidth = 4032;
constexpr int kHeight = 3024;

struct Options {
  fs::path folder;
  int photos = 200;
  // 0: one message per photo.
  int messages = 0;
  std::string format = "jpeg";
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--photos" && i + 1 < argc) {
      options.photos = std::atoi(argv[++i]);
      if (options.photos < 1) return false;
    } else if (arg == "--messages" && i + 1 < argc) {
      options.messages = std::atoi(argv[++i]);
      if (options.messages < 1) return false;
    } else if (arg == "--format" && i + 1 < argc) {
      options.format = argv[++i];
      if (options.format != "jpeg" && options.format != "heic") return false;
    } else if (!arg.empty() && arg[0] != '-' && options.folder.empty()) {
      options.folder = arg;
    } else {
      return false;
    }
  }
  return !options.folder.empty();
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scene with grain over it, encoded as "jpeg" (quality 92) or "png".
std::string grainyScene(quorvel::demo::Scene scene, const char* format) {
  const std::string png = quorvel::demo::encodeImage(scene, kWidth, kHeight, "png");
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (!pixbuf) throw std::runtime_error("cannot decode the scene");
  g_object_ref(pixbuf);
  g_object_unref(loader);
  SeededRandom random(0x9A1A5ULL + static_cast<unsigned>(scene));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < kHeight; ++y) {
    guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < kWidth; ++x) {
      const int grain = static_cast<int>(random.below(25)) - 12;
      for (int c = 0; c < 3; ++c)
        row[x * channels + c] = static_cast<guchar>(std::clamp(row[x * channels + c] + grain, 0, 255));
    }
  }
  gchar* data = nullptr;
  gsize size = 0;
  const bool jpeg = std::string(format) == "jpeg";
  const gboolean saved =
      jpeg ? gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, "jpeg", nullptr, "quality", "92", nullptr)
           : gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, "png", nullptr, "compression", "1", nullptr);
  g_object_unref(pixbuf);
  if (!saved) throw std::runtime_error("cannot encode the scene");
  std::string bytes(data, size);
  g_free(data);
  return bytes;
}

// The scene encoded in the benchmark's format.
std::string encodePhoto(quorvel::demo::Scene scene, const std::string& format, const fs::path& scratch) {
  if (format == "jpeg") return grainyScene(scene, "jpeg");
  const fs::path png = scratch / "scene.png";
  const fs::path heic = scratch / "scene.heic";
  MessagesFolderWriter::writeRaw(png, grainyScene(scene, "png"));
  const std::string command = "heif-enc -q 50 -o '" + heic.string() + "' '" + png.string() + "' >/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("heif-enc failed (is it installed?)");
  std::string bytes = readFile(heic);
  fs::remove(png);
  fs::remove(heic);
  return bytes;
}

void generate(const Options& options, const fs::path& folder) {
  const bool heic = options.format == "heic";
  const std::string pictures[2] = {encodePhoto(quorvel::demo::Scene::lake, options.format, folder),
                                   encodePhoto(quorvel::demo::Scene::garden, options.format, folder)};
  MessagesFolderWriter writer(folder, SchemaKind::current);
  writer.exec("PRAGMA journal_mode=OFF");
  writer.exec("PRAGMA synchronous=OFF");
  writer.begin();
  writer.add(HandleRow{1, kCorrespondent, "iMessage"});
  writer.add(ChatRow{1, kCorrespondent, std::string(), 45, "iMessage", {1}});
  const std::int64_t firstUnix = 1704067200;  // 2024-01-01
  const std::int64_t messages = std::max(options.messages, options.photos);
  // Every `spacing`-th message carries the next photo.
  const std::int64_t spacing = messages / options.photos;
  std::int64_t photo = 0;
  for (std::int64_t id = 1; id <= messages; ++id) {
    const bool withPhoto = (id - 1) % spacing == 0 && photo < options.photos;
    MessageRow row;
    row.rowID = id;
    row.guid = (withPhoto ? "PHOTO-" : "TEXT-") + std::to_string(id);
    row.date = appleNanos(firstUnix + id * (3600 / spacing));
    row.isFromMe = id % 3 == 0;
    row.handleID = 1;
    row.destinationCallerID = std::string("+12025550199");
    row.chatIDs = {1};
    row.text = withPhoto ? std::string("\xEF\xBF\xBC")
                         : "Message " + std::to_string(id) + ": see you at the usual place around " +
                               std::to_string(6 + id % 4) + " tonight";
    row.attributedBody = archivedAttributedString(*row.text);
    writer.add(row);
    if (!withPhoto) continue;
    ++photo;
    char name[32];
    std::snprintf(name, sizeof name, heic ? "IMG_%04lld.HEIC" : "IMG_%04lld.jpeg", static_cast<long long>(photo));
    const fs::path relative = fs::path("Attachments") / std::to_string(photo % 16) / name;
    const std::string& bytes = pictures[photo % 2];
    writer.writeFile(relative, bytes);
    writer.add(AttachmentRow{photo,
                             "~/Library/Messages/" + relative.string(),
                             name,
                             heic ? "image/heic" : "image/jpeg",
                             heic ? "public.heic" : "public.jpeg",
                             static_cast<std::int64_t>(bytes.size()),
                             {id}});
  }
  writer.finishWithIndexes();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: make-photo-folder OUT_DIR [--photos N] [--messages M] [--format jpeg|heic]\n");
    return 2;
  }
  const fs::path target = fs::absolute(options.folder);
  const std::optional<double> seconds =
      generateFolder("make-photo-folder", target, [&](const fs::path& partial) { generate(options, partial); });
  if (!seconds) return 1;
  std::fprintf(stderr, "wrote %s: conversation %s, %d %s photos in %.0f s\n", target.c_str(), kCorrespondent,
               options.photos, options.format.c_str(), *seconds);
  return 0;
}
