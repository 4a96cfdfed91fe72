// The exporter's value and its render driver: items, pages, then the document
// page by page.
#include "QuorvelKit/PDFExporter.h"

#include <malloc.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <new>
#include <string>

#include "QuorvelKit/Formatting.h"
#include "support/TemporaryFile.h"
#include "support/TemporaryFolder.h"
#include "transcript/CoverPage.h"
#include "transcript/ItemDrawing.h"
#include "transcript/PageChrome.h"
#include "transcript/Pagination.h"
#include "transcript/RenderBatching.h"
#include "transcript/TranscriptItems.h"
#include "transcript/drawing/PdfDocument.h"
#include "transcript/drawing/PdfFinishing.h"

namespace quorvel {

namespace {

// The outline: "Cover", then one closed entry per month at its first day
// header, holding one entry per day at that day's header. Months and days are
// those the headers show, in the export's time zone.
void addBookmarks(pdf::PdfDocument& document, const std::string& timeZone, const std::vector<pdf::ItemFacts>& items,
                  const std::vector<pdf::PagePlan>& pages) {
  const auto dayFormat = Formatting::formatter("EEEE, MMMM d, yyyy", timeZone);
  const auto monthFormat = Formatting::formatter("MMMM yyyy", timeZone);
  document.addOutline(pdf::PdfDocument::kOutlineRoot, "Cover", 0, 0, 0, false);
  std::string lastMonth;
  int monthEntry = pdf::PdfDocument::kOutlineRoot;
  for (std::size_t j = 0; j < pages.size(); ++j) {
    const std::vector<double> tops = pdf::itemTops(pages[j], items);
    for (std::size_t k = 0; k < pages[j].count; ++k) {
      const pdf::ItemFacts& item = items[pages[j].first + k];
      const pdf::PackedOptional<double> day = item.day();
      if (!day) continue;
      const int pageIndex = static_cast<int>(j) + 1;
      const double y = tops[k];
      std::string month = monthFormat.string(*day);
      if (monthEntry == pdf::PdfDocument::kOutlineRoot || month != lastMonth) {
        monthEntry = document.addOutline(pdf::PdfDocument::kOutlineRoot, month, pageIndex, 0, y, false);
        lastMonth = std::move(month);
      }
      document.addOutline(monthEntry, dayFormat.string(*day), pageIndex, 0, y, false);
    }
  }
}

// What a progress handler threw, carried past the turning of every other
// failure into a TranscriptFailure and then thrown again as it was.
struct ProgressHandlerThrew {
  std::exception_ptr thrown;
};

}  // namespace

TranscriptFailure::TranscriptFailure(const std::string& reason)
    : std::runtime_error("The transcript PDF could not be made: " + reason) {}

PDFExporter::PDFExporter(Conversation conversation, std::vector<Message> messages, ExportOptions options,
                         SourceInfo source)
    : conversation(std::move(conversation)),
      messages(std::move(messages)),
      options(std::move(options)),
      source(std::move(source)) {}

ExportResult PDFExporter::renderToFile(const std::filesystem::path& pdfFile,
                                       const RenderProgressHandler& progress) const {
  const auto report = [&progress](RenderProgress::Stage stage, std::size_t done, std::size_t total) {
    if (!progress) return;
    try {
      progress(RenderProgress{stage, done, total});
    } catch (...) {
      throw ProgressHandlerThrew{std::current_exception()};
    }
  };
  try {
    const pdf::PageGeometry geometry(options.paperSize);
    report(RenderProgress::Stage::layingOut, 0, messages.size());
    pdf::ItemStream stream(
        *this, [&](std::size_t laidOut) { report(RenderProgress::Stage::layingOut, laidOut, messages.size()); });
    report(RenderProgress::Stage::layingOut, messages.size(), messages.size());
    const std::vector<pdf::ItemFacts>& facts = stream.facts();
    const std::vector<pdf::PagePlan> pages = pdf::planPages(geometry, facts);
    const int pageCount = static_cast<int>(pages.size()) + 1;
    const auto pagesDrawn = [&](std::size_t drawn) {
      report(RenderProgress::Stage::drawing, drawn, static_cast<std::size_t>(pageCount));
    };

    // The creation date comes from the exporter's clock like the cover's
    // "Prepared with" date, so that the bytes depend on the input alone.
    const std::string created = Formatting::formatter("'D:'yyyyMMddHHmmss'Z'", "UTC").string(clock());
    const std::string title = options.conversationTitle(conversation);
    const std::string shownTitle = options.conversationTitle(conversation, NameMarking::isolated);
    // cairo's document, before the finishing pass, waits beside the finished
    // one, on disk rather than in memory.
    detail::TemporaryFile drawn(pdfFile.parent_path(), pdfFile.filename().string());
    pdf::PdfDocument document(geometry.width, geometry.height,
                              {title, "Quorvel " + options.appVersion, "Text message conversation export"}, drawn);
    if (!document.isOpen()) throw TranscriptFailure("the drawing library could not start a document");
    addBookmarks(document, options.timeZone, facts, pages);

    pagesDrawn(0);
    // The page chrome goes first on every page: readers that follow the
    // content stream then give the header and footer before the page's body.
    pdf::drawChrome(document.page(), options, shownTitle, 0, pageCount, false);
    pdf::drawCover(document.page(), *this, {pageCount, stream.imageCount(), stream.videoCount()});
    document.endPage();
    // Each photo's description in drawing order, which is the order of the
    // Figure elements in the structure tree.
    std::vector<std::string> figureDescriptions;
    bool dayOpen = false;
    // The items are made again a run of pages at a time, drawn, and gone
    // before the next run is made.
    const std::size_t pagesPerBatch = pdf::renderBatching().pagesPerBatch;
    std::vector<pdf::Item> batch;
    std::size_t batchFirst = 0;
    for (std::size_t j = 0; j < pages.size(); ++j) {
      pagesDrawn(j + 1);
      if (j % pagesPerBatch == 0) {
        const std::size_t last = std::min(pages.size(), j + pagesPerBatch);
        batch = {};
        // The last run's items were made on the layout threads, in their own
        // heaps: what they leave free there goes back before the next run.
        ::malloc_trim(0);
        batchFirst = pages[j].first;
        batch = stream.items(batchFirst, last < pages.size() ? pages[last].first : facts.size());
      }
      std::vector<pdf::Placed> placed;
      placed.reserve(pages[j].count + 1);
      if (pages[j].continued) placed.push_back(pdf::continuedLine(batch[pages[j].first - batchFirst]));
      const std::vector<double> tops = pdf::itemTops(pages[j], facts);
      for (std::size_t k = 0; k < pages[j].count; ++k) {
        placed.push_back(pdf::Placed{std::move(batch[pages[j].first - batchFirst + k]), tops[k]});
      }
      pdf::Canvas& canvas = document.page();
      pdf::drawChrome(canvas, options, shownTitle, static_cast<int>(j) + 1, pageCount, true);
      pdf::drawBubbles(canvas, geometry, placed);
      dayOpen = pdf::drawTaggedItems(canvas, geometry, placed, {j == 0, j + 1 == pages.size(), dayOpen});
      for (const pdf::Placed& entry : placed) {
        if (entry.item.kind.kind == pdf::ItemKind::bubbleImage)
          figureDescriptions.push_back(entry.item.kind.description);
      }
      document.endPage();
    }
    pagesDrawn(static_cast<std::size_t>(pageCount));
    batch = {};
    if (!document.close()) throw TranscriptFailure("the drawing library gave an empty document");
    // What the layout threads freed stays in their own heaps, where the
    // finishing pass on this thread cannot reuse it; handed back to the
    // system, it does not add to the pass's own peak.
    ::malloc_trim(0);
    pdf::finishDocument(drawn.path(), pdfFile, created, options.archivalPDF, figureDescriptions, document.pictures());

    ExportResult result;
    result.pageCount = pageCount;
    result.firstBates = options.batesNumber(0);
    result.lastBates = options.batesNumber(static_cast<std::int64_t>(pages.size()));
    result.messageCount = static_cast<int>(messages.size());
    result.embeddedImageCount = stream.imageCount();
    result.embeddedVideoCount = stream.videoCount();
    // Made once the file is finished: held while the pages are drawn, it
    // would add to the peak there, beside cairo's structure tree.
    std::map<std::int64_t, int>& pageForMessage = result.pageForMessage;
    for (std::size_t j = 0; j < pages.size(); ++j) {
      const pdf::PagePlan& page = pages[j];
      if (page.continued && facts[page.first].messageID) {
        pageForMessage.emplace(*facts[page.first].messageID, static_cast<int>(j) + 1);
      }
      for (std::size_t k = 0; k < page.count; ++k) {
        const pdf::ItemFacts& item = facts[page.first + k];
        if (item.messageID) pageForMessage.emplace(*item.messageID, static_cast<int>(j) + 1);
      }
    }

    result.undecodablePictures = stream.undecodablePictures();
    for (const Message& message : messages) {
      if (!result.pageForMessage.contains(message.id)) {
        throw TranscriptFailure("message " + std::to_string(message.id) + " is on no page");
      }
    }
    return result;
  } catch (const TranscriptFailure&) {
    throw;
  } catch (const std::filesystem::filesystem_error&) {
    throw;
  } catch (const ProgressHandlerThrew& stop) {
    std::rethrow_exception(stop.thrown);
  } catch (const std::bad_alloc&) {
    throw TranscriptFailure("there is not enough memory");
  } catch (const std::exception& failure) {
    // A layout thread that could not start says so itself ("Resource
    // temporarily unavailable"), as does a formatter that could not be made.
    throw TranscriptFailure(failure.what());
  }
}

ExportResult PDFExporter::renderWholeFile(const std::filesystem::path& file, bool replaceExisting,
                                          const RenderProgressHandler& progress) const {
  const detail::OpenFolder folder = detail::openFolder(file.parent_path().empty() ? "." : file.parent_path());
  detail::TemporaryFile written(folder.path, file.filename().string());
  ExportResult result = renderToFile(written.path(), progress);
  written.moveInto(folder, file.filename().string(),
                   replaceExisting ? detail::ExistingItem::replace : detail::ExistingItem::keep);
  return result;
}

ExportResult PDFExporter::renderOrThrow(const RenderProgressHandler& progress) const {
  const detail::TemporaryFile finished(detail::temporaryFolder(), "quorvel-transcript.pdf");
  ExportResult result = renderToFile(finished.path(), progress);
  std::ifstream file(finished.path(), std::ios::binary);
  result.pdf.resize(std::filesystem::file_size(finished.path()));
  file.read(reinterpret_cast<char*>(result.pdf.data()), static_cast<std::streamsize>(result.pdf.size()));
  if (!file) throw TranscriptFailure("the finished document could not be read back");
  return result;
}

ExportResult PDFExporter::render() const {
  try {
    return renderOrThrow();
  } catch (const std::exception&) {
    return ExportResult{};
  }
}

ExportResult PDFExporter::render(const RenderProgressHandler& progress) const {
  // Set only by the handler, which runs on this thread.
  std::exception_ptr stopped;
  const RenderProgressHandler watched = [&](const RenderProgress& reached) {
    if (!progress) return;
    try {
      progress(reached);
    } catch (...) {
      stopped = std::current_exception();
      throw;
    }
  };
  try {
    return renderOrThrow(watched);
  } catch (...) {
    if (stopped) std::rethrow_exception(stopped);
    return ExportResult{};
  }
}

}  // namespace quorvel
