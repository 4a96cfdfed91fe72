// The drawing target of one PDF page, in top-down page coordinates: x from the
// left edge, y from the top edge, in points. The PDF implementation draws with
// cairo; the recording one keeps a text log of the calls for tests.
#pragma once

#include <vector>

#include "transcript/PDFLayout.h"

namespace quorvel::pdf {

struct Point {
  double x = 0;
  double y = 0;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // A straight line of the given width and colour.
  virtual void strokeLine(Point from, Point to, double lineWidth, Color color) = 0;
  // Fills, all with the non-zero winding rule.
  virtual void fillRect(Rect rect, Color color) = 0;
  virtual void fillEllipse(Rect rect, Color color) = 0;
  virtual void fillRoundedRect(Rect rect, double radius, Color color) = 0;
  virtual void fillPolygon(const std::vector<Point>& points, Color color) = 0;
  // Graphics state; a clip lasts until the matching restore.
  virtual void saveState() = 0;
  virtual void restoreState() = 0;
  virtual void clipRoundedRect(Rect rect, double radius) = 0;
  virtual void clipRect(Rect rect) = 0;
  // The picture scaled into the rectangle with high interpolation quality.
  virtual void drawPicture(const Picture& picture, Rect rect) = 0;
  // The line with the left end of its baseline at `baselineStart`.
  virtual void drawText(const Line& line, Point baselineStart) = 0;
  // Opens a structure element of the tagged PDF with a standard role
  // ("Document", "Sect", "H2", "P", "Figure", "Lbl") around what is drawn
  // until the matching endTag. Elements nest; one that holds content must end
  // on the page it began on, while a Document or Sect may run over pages.
  // Throws std::runtime_error when the drawing library refuses the tag. A
  // canvas that makes no tagged document ignores both.
  virtual void beginTag(const char* role) { static_cast<void>(role); }
  virtual void endTag(const char* role) { static_cast<void>(role); }
};

}  // namespace quorvel::pdf
