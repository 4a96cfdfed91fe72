#pragma once

// cairo 1.16 keeps the glyphs of every font in one cache for the whole
// process. A thread whose new glyphs overfill it drops glyphs of other fonts,
// even of a font another thread is reading at that moment: that thread then
// measures or draws from freed glyphs (wrong extents, other bytes in the PDF,
// or a crash). Later versions of cairo mend it; until then no two threads may
// reach cairo's glyphs at once.
//
// Layout threads measure through pango, which asks cairo for every glyph it
// has not measured lately. guardPangoGlyphMeasuring makes pango's fonts keep
// their measurements (a few thousand glyphs each), so that a thread reaches
// cairo (under the lock) mostly the first time it meets a glyph of a font;
// drawing and the PDF surface's work on fonts hold the lock throughout.

#include <pango/pango.h>

#include <mutex>

namespace quorvel::pdf {

// The lock of every call that reads glyphs through cairo. A thread holding
// it may take it again (drawing measures through pango, for one).
[[nodiscard]] std::unique_lock<std::recursive_mutex> lockCairoGlyphs();

// From the first call on, for every font of `font`'s kind, pango's glyph
// measuring takes cairo's glyphs under lockCairoGlyphs(), only for glyphs the
// font has not kept. Call it before measuring on more than one thread.
void guardPangoGlyphMeasuring(PangoFont* font);

}  // namespace quorvel::pdf
