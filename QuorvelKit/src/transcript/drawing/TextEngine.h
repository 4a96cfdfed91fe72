// Text measuring and drawing with pango: a styled text broken into lines at a
// width, or cut to one line ending in "…". Fonts are asked for by family and
// style ("Helvetica" regular, bold, oblique); fontconfig maps them to a
// metric-compatible face and falls back to other fonts for scripts and emoji
// that face lacks. Layout runs on the calling thread with a context of its own
// per thread; a line may be drawn on another thread once its maker has stopped
// laying out (its fonts belong to the maker's font map). cairo's glyph cache,
// shared by all threads, is reached only as CairoGlyphGuard.h allows. Every
// text is laid out with its direction controls bounded as
// DirectionControls::bounded does; the lines hold what was laid out.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <string>
#include <vector>

#include "transcript/PDFLayout.h"
#include "transcript/drawing/TypesetLine.h"

namespace quorvel::pdf {

// The lines of `text` broken at `width` points: word wrapping, a line break
// character starts a new line, each line's width without trailing white space.
// An empty text gives no lines.
std::vector<Line> typesetLines(const StyledText& text, double width);

// The same lines as typesetLines, measured alike, but keeping only the text:
// the lines are typeset again when drawn (once for the whole block when its
// lines are drawn in a row on one thread). For lines that are seldom drawn,
// such as the "(continued)" sender lines, which stand only where a message
// runs over a page break.
std::vector<Line> measuredLines(const StyledText& text, double width);

// `text` as one line; when wider than `width`, its tail replaced by "…" in the
// same style, after closers for whatever embedding, override or isolate the
// cut leaves open. The width includes trailing white space.
Line typesetSingleLine(const StyledText& text, double width);

// Draws the line with the left end of its baseline at (x, y) of `context`.
void drawTypesetLine(cairo_t* context, const TypesetLine& line, double x, double y);

}  // namespace quorvel::pdf
