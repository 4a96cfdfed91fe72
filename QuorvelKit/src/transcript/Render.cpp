// The render driver: items, pages, then the document page by page.
#include <exception>

#include "QuorvelKit/PDFExporter.h"
#include "transcript/surface/PdfDocument.h"

namespace quorvel {

ExportResult PDFExporter::render() const {
  try {
    BuiltItems built = buildItems();
    // Pages hold copies of the items, so the built list is cleared and its storage released right
    // after.
    const std::vector<std::vector<Placed>> pages = paginate(built.items);
    built.items.clear();
    built.items.shrink_to_fit();
    // The cover adds one: 3 transcript pages make 4.
    const int pageCount = static_cast<int>(pages.size()) + 1;

    std::map<std::int64_t, int> pageForMessage;
    for (std::size_t j = 0; j < pages.size(); ++j) {
      for (const Placed& placed : pages[j]) {
        // emplace keeps only a message's first page; transcript page j is numbered j + 1 after the
        // cover.
        if (placed.item.messageID) pageForMessage.emplace(*placed.item.messageID, static_cast<int>(j) + 1);
      }
    }

    pdf::PdfDocument document(pageWidth(), pageHeight(),
                              {conversationTitle(), "Quorvel " + options.appVersion, "Text message conversation export"});
    // Any failure gives an empty ExportResult, as the catch below does.
    if (!document.isOpen()) return ExportResult{};

    drawCover(document.page(), pageCount, built.imageCount, built.videoCount);
    drawChrome(document.page(), 0, pageCount, false);
    document.endPage();
    for (std::size_t j = 0; j < pages.size(); ++j) {
      pdf::Canvas& canvas = document.page();
      drawBubbles(canvas, pages[j]);
      for (const Placed& placed : pages[j]) draw(canvas, placed);
      drawChrome(canvas, static_cast<int>(j) + 1, pageCount, true);
      document.endPage();
    }
    const std::string bytes = document.close();
    // An empty close result is treated as a failed document.
    if (bytes.empty()) return ExportResult{};

    ExportResult result;
    result.pdf.assign(bytes.begin(), bytes.end());
    result.pageCount = pageCount;
    result.firstBates = options.batesNumber(0);
    // Bates numbers run by page index, 0 for the cover up to pages.size() for the last page.
    result.lastBates = options.batesNumber(static_cast<std::int64_t>(pages.size()));
    result.messageCount = static_cast<int>(messages.size());
    result.embeddedImageCount = built.imageCount;
    result.embeddedVideoCount = built.videoCount;
    result.pageForMessage = std::move(pageForMessage);
    return result;
  } catch (const std::exception&) {
    // Out of memory or a formatter that could not be made: no document.
    return ExportResult{};
  }
}

}  // namespace quorvel
