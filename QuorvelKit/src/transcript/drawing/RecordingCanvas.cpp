/*
 * Implements each Canvas call by appending one text entry to calls instead of drawing. An entry is
 * the operation's name followed by its numbers, rounded by formatNumber, and for fills its colour
 * as describe writes it, so recordings compare as plain strings. saveState and restoreState are
 * recorded only and keep no state, so clips have no effect on later entries.
 */
#include "transcript/drawing/RecordingCanvas.h"

#include <cmath>
#include <cstdio>

namespace quorvel::pdf {

namespace {

std::string describe(Color color) {
  // A gray colour writes only its red component, e.g. "gray0.92"; any other colour gives
  // "rgb1,0,0.5". Opacity is added only when it is not 1, as "@0.5".
  std::string text =
      color.isGray ? "gray" + formatNumber(color.red)
                   : "rgb" + formatNumber(color.red) + "," + formatNumber(color.green) + "," + formatNumber(color.blue);
  if (color.alpha != 1) text.append("@").append(formatNumber(color.alpha));
  return text;
}

std::string describe(Rect rect) {
  return formatNumber(rect.x) + " " + formatNumber(rect.y) + " " + formatNumber(rect.width) + " " +
         formatNumber(rect.height);
}

}  // namespace

std::string formatNumber(double value) {
  char buffer[64];
  // Rounds to hundredths before printing, e.g. 90.456 gives 9045.6, rounded to 9046, so "90.46";
  // adding 0.0 turns a negative zero into positive zero.
  std::snprintf(buffer, sizeof buffer, "%.2f", std::round(value * 100) / 100 + 0.0);
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  return text;
}

void RecordingCanvas::strokeLine(Point from, Point to, double lineWidth, Color color) {
  calls.push_back("line " + formatNumber(from.x) + " " + formatNumber(from.y) + " " + formatNumber(to.x) + " " +
                  formatNumber(to.y) + " w" + formatNumber(lineWidth) + " " + describe(color));
}

void RecordingCanvas::fillRect(Rect rect, Color color) {
  calls.push_back("rect " + describe(rect) + " " + describe(color));
}

void RecordingCanvas::fillEllipse(Rect rect, Color color) {
  calls.push_back("ellipse " + describe(rect) + " " + describe(color));
}

void RecordingCanvas::fillRoundedRect(Rect rect, double radius, Color color) {
  calls.push_back("roundedRect " + describe(rect) + " r" + formatNumber(radius) + " " + describe(color));
}

void RecordingCanvas::fillPolygon(const std::vector<Point>& points, Color color) {
  std::string text = "polygon";
  for (const Point& point : points) {
    text.append(" ").append(formatNumber(point.x)).append(",").append(formatNumber(point.y));
  }
  calls.push_back(text + " " + describe(color));
}

void RecordingCanvas::saveState() { calls.push_back("save"); }

void RecordingCanvas::restoreState() { calls.push_back("restore"); }

void RecordingCanvas::clipRoundedRect(Rect rect, double radius) {
  calls.push_back("clip " + describe(rect) + " r" + formatNumber(radius));
}

void RecordingCanvas::clipRect(Rect rect) { calls.push_back("clipRect " + describe(rect)); }

void RecordingCanvas::drawPicture(const Picture& picture, Rect rect) {
  // A picture is recorded by its pixel size, not its content, followed by the target rect.
  calls.push_back("picture " + std::to_string(picture.pixelWidth()) + "x" + std::to_string(picture.pixelHeight()) +
                  " " + describe(rect));
}

void RecordingCanvas::drawText(const Line& line, Point baselineStart) {
  // The line's text goes last and unquoted, so it may contain spaces.
  calls.push_back("text " + formatNumber(baselineStart.x) + " " + formatNumber(baselineStart.y) + " " + line.text());
}

}  // namespace quorvel::pdf
