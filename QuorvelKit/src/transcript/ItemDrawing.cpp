/*
 * Paints a page's placed items onto a Canvas and wraps them in structure tags. drawBubbles fills
 * one rounded shape per run of bubble parts. drawItem draws each item in a saved state clipped to
 * inkClip, placing text by lineOrigins. drawTaggedItems calls drawItem between tag calls and
 * returns whether a day's Sect is still open, which the caller passes into the next page's call.
 * The exporter calls drawBubbles first, so the item content lands over the fills.
 */
#include "transcript/ItemDrawing.h"

#include <algorithm>

#include "transcript/ItemBox.h"
#include "transcript/Styles.h"
#include "transcript/drawing/TextEngine.h"

namespace quorvel::pdf {

void drawBubbles(Canvas& canvas, const PageGeometry& page, const std::vector<Placed>& placed) {
  struct Run {
    const Item* first;
    double top;
    double bottom;
  };
  std::vector<Run> runs;
  for (const Placed& entry : placed) {
    if (!entry.item.kind.isBubblePart()) continue;
    const double itemBottom = entry.y + entry.item.height;
    // Only the last run is compared, and items that are not bubble parts are skipped without
    // ending it. Parts of one message separated only by a note therefore share one bubble.
    if (!runs.empty() && runs.back().first->messageID == entry.item.messageID) {
      runs.back().bottom = itemBottom;
    } else {
      runs.push_back({&entry.item, entry.y, itemBottom});
    }
  }
  for (const Run& run : runs) {
    const Rect rect{bubbleLeft(page, *run.first), run.top - kBubblePadY, run.first->bubbleWidth,
                    run.bottom - run.top + 2 * kBubblePadY};
    canvas.fillRoundedRect(rect, 9, run.first->isFromMe ? kOutgoingFill : kIncomingFill);
  }
}

void drawItem(Canvas& canvas, const PageGeometry& page, const Placed& placed) {
  const Item& item = placed.item;
  const double y = placed.y;
  const double contentLeft = bubbleLeft(page, item) + kBubblePadX;
  // Restored at the end, so neither the clip nor other state carries over to the next item.
  canvas.saveState();
  canvas.clipRect(inkClip(page, item, y));
  auto drawLines = [&] {
    const std::vector<Point> origins = lineOrigins(page, item, y);
    for (std::size_t i = 0; i < origins.size(); ++i) canvas.drawText(item.kind.lines[i], origins[i]);
  };

  switch (item.kind.kind) {
    case ItemKind::dayHeader: {
      const std::vector<Line>& lines = item.kind.lines;
      if (lines.empty()) break;
      const double width = page.textWidth();
      // The rule goes through the middle of the first line, which lineOrigins places from y + 4:
      // an ascent of 10 and a descent of 4 put it at y + 11.
      const double middle = y + 4 + (lines.front().ascent + lines.front().descent) / 2;
      canvas.strokeLine({kMargin, middle}, {page.width - kMargin, middle}, 0.5, Color::gray(0.8));
      double widest = 0;
      for (const Line& line : lines) widest = std::max(widest, line.width);
      const double boxWidth = widest + 16;
      // A white box 16 wider than the widest line and 14 tall, centred on the rule, hides the rule
      // where drawLines then writes the text.
      canvas.fillRect({kMargin + (width - boxWidth) / 2, middle - 7, boxWidth, 14}, Color::gray(1.0));
      drawLines();
      break;
    }
    case ItemKind::event:
    case ItemKind::senderLine:
    case ItemKind::note:
    case ItemKind::bubbleText: drawLines(); break;
    case ItemKind::bubbleImage: {
      const Rect rect{contentLeft, y + 2, item.kind.width, item.kind.height};
      // The inner save and restore keep the rounded clip to the picture alone, leaving the outer
      // ink clip in force afterwards.
      canvas.saveState();
      canvas.clipRoundedRect(rect, 4);
      canvas.drawPicture(item.kind.picture, rect);
      canvas.restoreState();
      break;
    }
    case ItemKind::bubbleVideo: {
      const Rect rect{contentLeft, y + 2, item.kind.width, item.kind.height};
      canvas.fillRoundedRect(rect, 4, Color::gray(0.35));
      const double centerX = rect.x + rect.width / 2;
      const double centerY = rect.y + rect.height / 2 - 6;
      canvas.fillEllipse({centerX - 16, centerY - 16, 32, 32}, Color::gray(0, 0.35));
      canvas.fillPolygon({{centerX - 5.04, centerY - 7.2}, {centerX - 5.04, centerY + 7.2}, {centerX + 7.92, centerY}},
                         Color::gray(1, 0.95));
      const Line label = typesetSingleLine(styled("VIDEO", FontFace::bold, 7.5, Color::gray(1.0)), rect.width);
      canvas.drawText(label, {centerX - label.width / 2, rect.y + rect.height - label.descent - 8});
      break;
    }
  }
  canvas.restoreState();
}

const char* structureRole(ItemKind::Case kind) {
  switch (kind) {
    case ItemKind::dayHeader: return "H2";
    case ItemKind::senderLine: return "Lbl";
    case ItemKind::bubbleText:
    case ItemKind::note:
    case ItemKind::event: return "P";
    case ItemKind::bubbleImage: return "Figure";
    case ItemKind::bubbleVideo: return nullptr;
  }
  return nullptr;
}

bool drawTaggedItems(Canvas& canvas, const PageGeometry& page, const std::vector<Placed>& placed, PagePlace place) {
  // Readers want one element at the top of the tree.
  if (place.first) canvas.beginTag("Document");
  // Carries a Sect open from the page before, so that the first day header here closes it before
  // opening its own.
  bool dayOpen = place.dayOpen;
  // A bubble's text is one paragraph, whose lines are items of their own.
  const auto sameBubbleText = [&placed](std::size_t i, std::size_t j) {
    const Item& a = placed[i].item;
    const Item& b = placed[j].item;
    return a.kind.kind == ItemKind::bubbleText && b.kind.kind == ItemKind::bubbleText && a.messageID &&
           a.messageID == b.messageID;
  };
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Placed& entry = placed[i];
    if (entry.item.kind.kind == ItemKind::dayHeader) {
      if (dayOpen) canvas.endTag("Sect");
      canvas.beginTag("Sect");
      dayOpen = true;
    }
    const char* role = structureRole(entry.item.kind.kind);
    // A bubble-text item opens its P only when the item before is not from the same bubble, and
    // closes it only when the next one is not, so three lines of one bubble share one P. At the
    // page's edges there is no neighbour, so the P closes at the page's end.
    if (role && !(i > 0 && sameBubbleText(i - 1, i))) canvas.beginTag(role);
    drawItem(canvas, page, entry);
    if (role && !(i + 1 < placed.size() && sameBubbleText(i, i + 1))) canvas.endTag(role);
  }
  // On the last page the open Sect and the Document close and false is returned; on other pages an
  // open Sect stays open for the next call.
  if (place.last) {
    if (dayOpen) canvas.endTag("Sect");
    canvas.endTag("Document");
    dayOpen = false;
  }
  return dayOpen;
}

}  // namespace quorvel::pdf
