// Text measuring and drawing with pango: a styled text broken into lines at a
// width, or cut to one line ending in "…". Fonts are asked for by family and
// style ("Helvetica" regular, bold, oblique); fontconfig maps them to a
// metric-compatible face and falls back to other fonts for scripts and emoji
// that face lacks. Layout runs on the calling thread with a context of its own
// per thread; a line is drawn on the thread that made it.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <string>
#include <vector>

#include "QuorvelKit/PDFLayout.h"

namespace quorvel::pdf {

// A line of a pango layout, kept alive with its layout, and its colour.
class TypesetLine {
 public:
  TypesetLine(PangoLayout* layout, PangoLayoutLine* line, Color color, std::string text);
  ~TypesetLine();
  TypesetLine(const TypesetLine&) = delete;
  TypesetLine& operator=(const TypesetLine&) = delete;

  PangoLayoutLine* layoutLine() const { return line_; }
  const Color& color() const { return color_; }
  const std::string& text() const { return text_; }

 private:
  PangoLayout* layout_;
  PangoLayoutLine* line_;
  Color color_;
  std::string text_;
};

// The lines of `text` broken at `width` points: word wrapping, a line break
// character starts a new line, each line's width without trailing white space.
// An empty text gives no lines.
std::vector<Line> typesetLines(const StyledText& text, double width);

// `text` as one line; when wider than `width`, its tail replaced by "…" in the
// same style. The width includes trailing white space.
Line typesetSingleLine(const StyledText& text, double width);

// Draws the line with the left end of its baseline at (x, y) of `context`.
void drawTypesetLine(cairo_t* context, const TypesetLine& line, double x, double y);

}  // namespace quorvel::pdf
