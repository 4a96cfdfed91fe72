// render-batching FOLDER CONVERSATION_ID keep|decode [PAGES_PER_BATCH]
// Renders one conversation's transcript in memory with the measuring pass's
// thumbnails kept for drawing ("keep") or decoded again a batch at a time
// ("decode"), and prints the pages and the seconds; run it under
// /usr/bin/time -v for the peak memory (benchmarks/run-streaming-benchmark.sh).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/PDFExporter.h"
#include "transcript/RenderBatching.h"

int main(int argc, char** argv) {
  using namespace quorvel;
  if (argc < 4 || (std::string(argv[3]) != "keep" && std::string(argv[3]) != "decode")) {
    std::fprintf(stderr, "usage: render-batching FOLDER CONVERSATION_ID keep|decode [PAGES_PER_BATCH]\n");
    return 2;
  }
  try {
    pdf::RenderBatching batching;
    batching.keepPictures = std::string(argv[3]) == "keep";
    if (argc > 4) batching.pagesPerBatch = static_cast<std::size_t>(std::strtoul(argv[4], nullptr, 10));
    pdf::setRenderBatching(batching);
    const MessagesLibrary library(argv[1]);
    for (const Conversation& conversation : library.conversations()) {
      if (conversation.id != argv[2]) continue;
      const PDFExporter exporter(conversation, library.messages(conversation), ExportOptions(), SourceInfo(library));
      const auto start = std::chrono::steady_clock::now();
      const ExportResult result = exporter.renderOrThrow();
      const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
      std::printf("%d pages, %zu bytes, %.3f s\n", result.pageCount, result.pdf.size(), seconds.count());
      return 0;
    }
    std::fprintf(stderr, "no conversation %s\n", argv[2]);
    return 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
}
