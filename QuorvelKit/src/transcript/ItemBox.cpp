/*
 * Turns an item and the y of its top into page rectangles and baseline points. itemBox feeds
 * inkClip, and inkClip and lineOrigins feed cutsInk. The drawing uses the same functions, so it
 * clips and places exactly what the check tested.
 */
#include "transcript/ItemBox.h"

#include <algorithm>

namespace quorvel::pdf {

namespace {

// The tallest line's ascent plus descent, used as the clip's margin on every side. An item without
// lines gives 0, so its clip is its box.
double lineHeight(const Item& item) {
  double height = 0;
  for (const Line& line : item.kind.lines) height = std::max(height, line.ascent + line.descent);
  return height;
}

// Origins of a block of lines from `top`, each at the x `placeX` gives for its width.
template <typename PlaceX>
std::vector<Point> blockOrigins(const std::vector<Line>& lines, double top, PlaceX placeX) {
  std::vector<Point> origins;
  origins.reserve(lines.size());
  for (const Line& line : lines) {
    origins.push_back({placeX(line.width), top + line.ascent});
    // The top moves down by each line's full height plus a 2-point gap. Lines of ascent 10 and
    // descent 3 get baselines at top + 10 and top + 25.
    top += line.ascent + line.descent + 2;
  }
  return origins;
}

}  // namespace

double bubbleLeft(const PageGeometry& page, const Item& item) {
  return item.isFromMe ? page.width - kMargin - item.bubbleWidth : kMargin;
}

Rect itemBox(const PageGeometry& page, const Item& item, double y) {
  if (item.kind.isBubblePart()) return {bubbleLeft(page, item), y, item.bubbleWidth, item.height};
  return {kMargin, y, page.textWidth(), item.height};
}

Rect inkClip(const PageGeometry& page, const Item& item, double y) {
  const Rect box = itemBox(page, item, y);
  const double margin = lineHeight(item);
  // Capping the margins at the band's distance from each rule means that, for an item inside the
  // band, the clamps below never bite. Its clip then keeps the same offsets from its box wherever
  // it is placed, which cutsInk relies on when it tests only at the band top.
  const double above = std::min(margin, PageGeometry::bandTop() - PageGeometry::headerRule());
  const double below = std::min(margin, page.footerRule() - page.bandBottom());
  const double top = std::max(box.y - above, PageGeometry::headerRule());
  const double bottom = std::min(box.y + box.height + below, page.footerRule());
  return {box.x - margin, top, box.width + 2 * margin, std::max(0.0, bottom - top)};
}

std::vector<Point> lineOrigins(const PageGeometry& page, const Item& item, double y) {
  const std::vector<Line>& lines = item.kind.lines;
  const double width = page.textWidth();
  auto centred = [width](double lineWidth) { return kMargin + (width - lineWidth) / 2; };
  switch (item.kind.kind) {
    case ItemKind::dayHeader: return blockOrigins(lines, y + 4, centred);
    case ItemKind::event: return blockOrigins(lines, y, centred);
    case ItemKind::senderLine:
    case ItemKind::note: {
      const double right = page.width - kMargin;
      const bool fromMe = item.isFromMe;
      return blockOrigins(lines, y, [fromMe, right](double lineWidth) { return fromMe ? right - lineWidth : kMargin; });
    }
    case ItemKind::bubbleText:
      if (lines.empty()) return {};
      // Bubble text gets a single origin, at the bubble's left plus its padding, for its first
      // line only.
      return {{bubbleLeft(page, item) + kBubblePadX, y + lines.front().ascent}};
    case ItemKind::bubbleImage:
    case ItemKind::bubbleVideo: return {};
  }
  return {};
}

bool cutsInk(const PageGeometry& page, const Item& item) {
  const double y = PageGeometry::bandTop();
  const Rect clip = inkClip(page, item, y);
  const std::vector<Point> origins = lineOrigins(page, item, y);
  for (std::size_t i = 0; i < origins.size(); ++i) {
    const InkExtents& ink = item.kind.lines[i].ink;
    if (ink.right <= ink.left || ink.bottom <= ink.top) continue;
    if (origins[i].x + ink.left < clip.x || origins[i].x + ink.right > clip.x + clip.width ||
        origins[i].y + ink.top < clip.y || origins[i].y + ink.bottom > clip.y + clip.height) {
      return true;
    }
  }
  return false;
}

}  // namespace quorvel::pdf
