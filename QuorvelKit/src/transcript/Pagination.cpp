// Distributes the transcript items over pages: groups held together by
// keepWithNext, a "(continued)" sender line where a message runs over a break.
#include "QuorvelKit/PDFExporter.h"
#include "transcript/PageBand.h"

namespace quorvel {

std::vector<std::vector<PDFExporter::Placed>> PDFExporter::paginate(const std::vector<Item>& items) const {
  const double top = pdf::bandTop();
  const double bottom = pdf::bandBottom(*this);
  const double usable = bottom - top;

  std::vector<std::vector<Placed>> pages(1);
  double y = top;
  std::size_t i = 0;
  while (i < items.size()) {
    // The group: item i and every following item while its predecessor keeps with next.
    std::size_t end = i + 1;
    while (end < items.size() && items[end - 1].keepWithNext) ++end;
    double groupHeight = 0;
    for (std::size_t k = i; k < end; ++k) {
      groupHeight += items[k].height;
      if (k + 1 < end) groupHeight += items[k].spaceAfter;
    }
    const double need = groupHeight <= usable ? groupHeight : items[i].height;

    if (y + need > bottom && !pages.back().empty()) {
      pages.emplace_back();
      y = top;
      const Item& first = items[i];
      if (first.continuation) {
        Item continued;
        continued.kind.kind = ItemKind::senderLine;
        continued.kind.lines = *first.continuation;
        continued.height = pdf::blockHeight(continued.kind.lines);
        continued.keepWithNext = true;
        continued.messageID = first.messageID;
        continued.isFromMe = first.isFromMe;
        continued.bubbleWidth = first.bubbleWidth;
        continued.spaceAfter = first.kind.kind == ItemKind::note ? 2 : bubblePadY + 2;
        const double advance = continued.height + continued.spaceAfter;
        pages.back().push_back(Placed{std::move(continued), top});
        y = top + advance;
      }
    }
    for (std::size_t k = i; k < end; ++k) {
      pages.back().push_back(Placed{items[k], y});
      y += items[k].height + items[k].spaceAfter;
    }
    i = end;
  }
  return pages;
}

}  // namespace quorvel
