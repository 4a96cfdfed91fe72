// One long label, as a contact's name makes the sender line above each of its
// messages: typeset at the transcript's width, and its "(continued)" form
// measured and then drawn line by line, as it is where a message runs over a
// page break. The time per character (the "time/char" counter) should stay flat
// from 10,000 to 40,000 characters, and the fitted O(N) should fit: the layout
// of one label grows linearly with its length. (Up to 8 KB a text is laid out
// in one piece, whose breaking of one long word costs a little more a
// character.)
//
// Then transcripts of 66 messages from one contact whose name, in the vCard
// file read, has 1,000 to 40,000 characters. Names are cut at 1,000
// characters when read, so these take as long as the 1,000 one however long
// the name; before the cut they took 2.4 s at 5,000 characters, 6.1 s at
// 10,000, 19.8 s at 20,000 and 62.8 s at 40,000.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "QuorvelKit/Contacts.h"
#include "QuorvelKit/PDFExporter.h"
#include "transcript/PageGeometry.h"
#include "transcript/drawing/TextEngine.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

constexpr Instant kStart = 1705320000.0 - kReferenceDateUnixOffset;
constexpr const char* kNumber = "+15551234567";

// A name of `length` characters, letters without a break: the hardest for
// line breaking, which must cut the word wherever the line is full.
std::string longName(std::int64_t length) {
  std::string name;
  for (std::int64_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
  return name;
}

pdf::StyledText senderLabel(std::int64_t length) {
  pdf::StyledText text;
  text.string = longName(length) + "  \u00B7  Jan 5, 2024 at 10:24:31 AM EST  \u00B7  iMessage";
  text.style.size = 7.5;
  return text;
}

double textWidth() { return pdf::PageGeometry(ExportOptions::PaperSize::letter).textWidth(); }

void perCharacter(benchmark::State& state) {
  state.counters["time/char"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The label lengths timed, with the linear fit over them.
void labelLengths(benchmark::internal::Benchmark* run) {
  for (const int length : {1000, 5000, 10000, 20000, 40000}) run->Arg(length);
  run->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}

void BM_TypesetLabel(benchmark::State& state) {
  const pdf::StyledText label = senderLabel(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(pdf::typesetLines(label, textWidth()));
  perCharacter(state);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TypesetLabel)->Apply(labelLengths);

void BM_DrawContinuedLabel(benchmark::State& state) {
  pdf::StyledText label = senderLabel(state.range(0));
  label.string += "  \u00B7  (continued)";
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* context = cairo_create(surface);
  for (auto _ : state) {
    const std::vector<pdf::Line> lines = pdf::measuredLines(label, textWidth());
    double y = 0;
    for (const pdf::Line& line : lines) pdf::drawTypesetLine(context, *line.line, 0, y += 10);
  }
  cairo_destroy(context);
  cairo_surface_destroy(surface);
  perCharacter(state);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DrawContinuedLabel)->Apply(labelLengths);

// The names of a vCard file holding one contact whose name has `length`
// characters, read as an export reads them.
std::map<std::string, std::string> namesRead(std::int64_t length) {
  std::string pattern = (fs::temp_directory_path() / "quorvel-label-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  const fs::path file = fs::path(pattern) / "contacts.vcf";
  std::ofstream(file, std::ios::binary) << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" << longName(length)
                                        << "\r\nTEL:" << kNumber << "\r\nEND:VCARD\r\n";
  auto names = Contacts::loadNames(file);
  fs::remove_all(pattern);
  return names;
}

void BM_RenderWithLongContactName(benchmark::State& state) {
  Conversation conversation;
  conversation.id = kNumber;
  conversation.participants = {Handle{1, kNumber, "iMessage"}};
  std::vector<Message> messages;
  for (int i = 0; i < 66; ++i) {
    Message m;
    m.id = i + 1;
    m.date = kStart + i * 600;
    m.senderHandle = Handle{1, kNumber, "iMessage"};
    m.service = "iMessage";
    m.text = "See you at the office at ten.";
    messages.push_back(std::move(m));
  }
  ExportOptions options;
  options.timeZone = "America/New_York";
  options.contactNames = namesRead(state.range(0));
  const PDFExporter pdf(conversation, std::move(messages), options,
                        SourceInfo(kStart, std::string(64, 'a'), std::nullopt, "bench", "bench"));
  for (auto _ : state) benchmark::DoNotOptimize(pdf.render());
}
BENCHMARK(BM_RenderWithLongContactName)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
