/*
 * Out-of-line helpers for the layout values: a line's text, a block's height, a picture's pixel
 * size and the names of item kinds.
 */
#include "transcript/PDFLayout.h"

#include "transcript/drawing/TextEngine.h"
#include "transcript/pictures/Thumbnail.h"

namespace quorvel::pdf {

std::string Line::text() const { return line ? line->text() : std::string(); }

// Each line adds ascent + descent + 2 points of leading; for example, two lines of ascent 8 and
// descent 2 make 24.
double blockHeight(const std::vector<Line>& lines) {
  double height = 0;
  for (const Line& line : lines) height += line.ascent + line.descent + 2;
  return height;
}

// A picture without a thumbnail reports 0 × 0.
int Picture::pixelWidth() const { return thumbnail ? thumbnail->width : 0; }

int Picture::pixelHeight() const { return thumbnail ? thumbnail->height : 0; }

const char* ItemKind::name() const {
  switch (kind) {
    case dayHeader: return "dayHeader";
    case senderLine: return "senderLine";
    case bubbleText: return "bubbleText";
    case bubbleImage: return "bubbleImage";
    case bubbleVideo: return "bubbleVideo";
    case note: return "note";
    case event: return "event";
  }
  // This is reached only for a value outside the enumerators.
  return "?";
}

}  // namespace quorvel::pdf
