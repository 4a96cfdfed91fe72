// A canvas that draws nothing and writes one text line per call, so that tests
// can check what a page would show and where.
#pragma once

#include <string>
#include <vector>

#include "transcript/drawing/Canvas.h"

namespace quorvel::pdf {

class RecordingCanvas final : public Canvas {
 public:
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

  // One entry per call, for example "text 54 90.5 Hello" or
  // "roundedRect 54 77 120 30 r9 gray0.92".
  std::vector<std::string> calls;
};

// A number as the recordings write it: at most two decimals, no trailing zeros.
std::string formatNumber(double value);

}  // namespace quorvel::pdf
