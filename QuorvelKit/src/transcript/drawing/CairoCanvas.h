// The canvas of a cairo context (a page of the PDF surface). Cairo's device
// space is top-down like the layout, so positions go through unchanged.
#pragma once

#include <cairo.h>

#include "transcript/drawing/Canvas.h"

namespace quorvel::pdf {

class CairoCanvas final : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* context) : context_(context) {}

  void strokeLine(Point from, Point to, double lineWidth, Color color) override;
  void fillRect(Rect rect, Color color) override;
  void fillEllipse(Rect rect, Color color) override;
  void fillRoundedRect(Rect rect, double radius, Color color) override;
  void fillPolygon(const std::vector<Point>& points, Color color) override;
  void saveState() override;
  void restoreState() override;
  void clipRoundedRect(Rect rect, double radius) override;
  void clipRect(Rect rect) override;
  void drawPicture(const Picture& picture, Rect rect) override;
  void drawText(const Line& line, Point baselineStart) override;
  void beginTag(const char* role) override;
  void endTag(const char* role) override;

 private:
  void setColor(Color color);
  void roundedRectPath(Rect rect, double radius);
  void throwIfTagFailed(const char* role) const;
  cairo_t* context_;
};

}  // namespace quorvel::pdf
