// Rendering the transcript PDF: text messages at 1k to 100k (messages per second,
// peak memory; the time per message should stay flat), the first 300 messages
// as the live preview renders them, and 200 photos of 12 megapixels.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/resource.h>

#include <filesystem>

#include "QuorvelKit/PDFExporter.h"
#include "support/WorkerPool.h"
#include "transcript/drawing/StructureTagging.h"
#include "transcript/pictures/Thumbnail.h"
#ifdef QUORVEL_HAVE_TEST_IMAGES
#include "TempDir.h"
#include "TestImages.h"
#endif

namespace quorvel {
namespace {

constexpr Instant kStart = 1705320000.0 - kReferenceDateUnixOffset;

Conversation conversation() {
  Conversation made;
  made.id = "+15551234567";
  made.participants = {Handle{1, "+15551234567", "iMessage"}};
  return made;
}

std::vector<Message> textMessages(int count) {
  static const char* texts[] = {"Are we still on for tomorrow?", "Yes, 10 am at the office.",
                                "Can you bring the signed copy of the agreement and the two receipts from March? "
                                "I need them for the filing on Friday.",
                                "ok 👍", "Running late, traffic on the bridge"};
  std::vector<Message> messages;
  messages.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Message m;
    m.id = i + 1;
    m.date = kStart + i * 600;
    m.isFromMe = i % 3 == 0;
    if (!m.isFromMe) m.senderHandle = Handle{1, "+15551234567", "iMessage"};
    m.service = "iMessage";
    m.text = texts[i % 5];
    messages.push_back(std::move(m));
  }
  return messages;
}

PDFExporter exporter(std::vector<Message> messages) {
  ExportOptions options;
  options.timeZone = "America/New_York";
  return PDFExporter(conversation(), std::move(messages), options,
                     SourceInfo(kStart, std::string(64, 'a'), std::nullopt, "bench", "bench"));
}

double peakMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Forgets the peak so far (making the fixtures), so that renderPeakMegabytes()
// tells the peak of what follows. Linux 4.0 and later.
void resetPeak() {
  if (std::FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", file);
    std::fclose(file);
  }
}

// The peak resident size since resetPeak(), from /proc/self/status.
double renderPeakMegabytes() {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (!file) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, file)) {
    if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1) break;
  }
  std::fclose(file);
  return kib / 1024.0;
}

// state.range(1) is the number of layout threads; 0 is every core.
void BM_RenderTextMessages(benchmark::State& state) {
  PDFExporter pdf = exporter(textMessages(static_cast<int>(state.range(0))));
  pdf.layoutThreads = static_cast<int>(state.range(1));
  std::size_t bytes = 0;
  int pages = 0;
  for (auto _ : state) {
    ExportResult result = pdf.render();
    bytes = result.pdf.size();
    pages = result.pageCount;
    benchmark::DoNotOptimize(result);
  }
  state.counters["messages/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["us/message"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["pages"] = pages;
  state.counters["threads"] = static_cast<double>(pdf.layoutThreads > 0 ? static_cast<std::size_t>(pdf.layoutThreads)
                                                                        : detail::workerThreadCount());
  state.counters["pdfMB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peakRSS_MB"] = peakMegabytes();
}
BENCHMARK(BM_RenderTextMessages)
    ->ArgsProduct({{1000, 5000, 10000, 20000, 100000}, {0}})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->ArgNames({"messages", "threads"})
    ->Unit(benchmark::kMillisecond);

// What the tagged structure and the archival form cost: 10,000 messages with
// tags and PDF/A-2b each on and off (target: both together under 5% of the
// render time). Compare medians of each variant run in processes of its own
// (--benchmark_filter, --benchmark_repetitions), alternating: interleaved in
// one process, every variant runs some 0.3 s slower.
void BM_RenderTaggedArchival(benchmark::State& state) {
  PDFExporter pdf = exporter(textMessages(10000));
  const bool tagged = state.range(0) != 0;
  pdf.options.archivalPDF = state.range(1) != 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    pdf::setStructureTagging(tagged);
    ExportResult result = pdf.render();
    pdf::setStructureTagging(true);
    bytes = result.pdf.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["pdfMB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_RenderTaggedArchival)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"tagged", "archival"})
    ->Unit(benchmark::kMillisecond);

// What the live preview does: the first 300 messages.
void BM_RenderPreview300(benchmark::State& state) {
  const PDFExporter pdf = exporter(textMessages(300));
  for (auto _ : state) benchmark::DoNotOptimize(pdf.render());
}
BENCHMARK(BM_RenderPreview300)->Unit(benchmark::kMillisecond);

#ifdef QUORVEL_HAVE_TEST_IMAGES
// 200 photos of 4000 × 3000 pixels (JPEG; HEIC when heif-enc is installed).
struct Photos {
  testing::TempDir dir;
  std::vector<std::filesystem::path> files;
  explicit Photos(const std::string& format) {
    const auto first = dir / ("photo-0." + format);
    if (format == "heic") {
      if (!testing::writeHeic(first, 4000, 3000)) return;
    } else {
      testing::writeImage(first, 4000, 3000, "jpeg");
    }
    for (int i = 0; i < 200; ++i) {
      const auto file = dir / ("photo-" + std::to_string(i) + "." + format);
      if (i > 0) std::filesystem::copy_file(first, file);
      files.push_back(file);
    }
  }
};

std::vector<Message> photoMessages(const Photos& photos, const std::string& mime) {
  std::vector<Message> messages = textMessages(static_cast<int>(photos.files.size()));
  for (std::size_t i = 0; i < photos.files.size(); ++i) {
    messages[i].attachments = {Attachment{static_cast<std::int64_t>(i + 1), photos.files[i],
                                          photos.files[i].filename().string(), mime, std::nullopt, 3000000}};
  }
  return messages;
}

void BM_RenderPhotos(benchmark::State& state, const std::string& format, const std::string& mime) {
  static std::map<std::string, std::unique_ptr<Photos>> cache;
  auto& photos = cache[format];
  if (!photos) photos = std::make_unique<Photos>(format);
  if (photos->files.empty()) {
    state.SkipWithError("no encoder for this format");
    return;
  }
  const PDFExporter pdf = exporter(photoMessages(*photos, mime));
  std::size_t bytes = 0;
  resetPeak();
  for (auto _ : state) {
    ExportResult result = pdf.render();
    bytes = result.pdf.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["KB/photo"] = static_cast<double>(bytes) / 1024.0 / static_cast<double>(photos->files.size());
  state.counters["peakRSS_MB"] = peakMegabytes();
  state.counters["renderPeak_MB"] = renderPeakMegabytes();
}
BENCHMARK_CAPTURE(BM_RenderPhotos, jpeg, std::string("jpg"), std::string("image/jpeg"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_RenderPhotos, heic, std::string("heic"), std::string("image/heic"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The baseline: the same photos decoded at full size, one after another.
void BM_DecodePhotosFullSizeSequential(benchmark::State& state, const std::string& format) {
  Photos photos(format);
  if (photos.files.empty()) {
    state.SkipWithError("no encoder for this format");
    return;
  }
  for (auto _ : state) {
    for (const auto& file : photos.files) {
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
      benchmark::DoNotOptimize(pixbuf);
      if (pixbuf) g_object_unref(pixbuf);
    }
  }
}
BENCHMARK_CAPTURE(BM_DecodePhotosFullSizeSequential, jpeg, std::string("jpg"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_DecodePhotosFullSizeSequential, heic, std::string("heic"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
#endif

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
