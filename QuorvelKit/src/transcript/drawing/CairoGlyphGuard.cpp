#include "transcript/drawing/CairoGlyphGuard.h"

#include <unordered_map>

namespace quorvel::pdf {

namespace {

std::recursive_mutex& cairoGlyphMutex() {
  static std::recursive_mutex* const mutex =
      new std::recursive_mutex;  // never destroyed: fonts may outlive static destruction
  return *mutex;
}

struct GlyphExtents {
  PangoRectangle ink;
  PangoRectangle logical;
};

// The measurements of one font's glyphs. A font belongs to the font map of
// one thread, but lines made there may be drawn on another: the table has a
// lock of its own, never held while measuring.
struct MeasuredGlyphs {
  std::mutex mutex;
  std::unordered_map<PangoGlyph, GlyphExtents> extents;
};

// A font's table starts again when it holds this many glyphs (some 150 KB):
// the fonts of every layout thread live as long as the process, and a font of
// ideographs may meet tens of thousands of glyphs. A glyph measured again
// gives the same extents.
constexpr std::size_t kMeasuredGlyphsKept = 2048;

using GetGlyphExtents = void (*)(PangoFont*, PangoGlyph, PangoRectangle*, PangoRectangle*);

GetGlyphExtents measureThroughCairo = nullptr;

GQuark measuredGlyphsKey() {
  static const GQuark key = g_quark_from_static_string("quorvel-measured-glyphs");
  return key;
}

MeasuredGlyphs& measuredGlyphsOf(PangoFont* font) {
  auto* measured = static_cast<MeasuredGlyphs*>(g_object_get_qdata(G_OBJECT(font), measuredGlyphsKey()));
  if (measured) return *measured;
  // Two threads may get here for one font only if it is shared; the first
  // table set stays.
  auto* made = new MeasuredGlyphs;
  if (g_object_replace_qdata(
          G_OBJECT(font), measuredGlyphsKey(), nullptr, made,
          [](gpointer data) { delete static_cast<MeasuredGlyphs*>(data); }, nullptr)) {
    return *made;
  }
  delete made;
  return *static_cast<MeasuredGlyphs*>(g_object_get_qdata(G_OBJECT(font), measuredGlyphsKey()));
}

void measureOnce(PangoFont* font, PangoGlyph glyph, PangoRectangle* ink, PangoRectangle* logical) {
  MeasuredGlyphs& measured = measuredGlyphsOf(font);
  GlyphExtents extents{};
  bool known = false;
  {
    std::lock_guard fontLock(measured.mutex);
    if (auto found = measured.extents.find(glyph); found != measured.extents.end()) {
      extents = found->second;
      known = true;
    }
  }
  if (!known) {
    {
      const std::unique_lock cairoLock = lockCairoGlyphs();
      measureThroughCairo(font, glyph, &extents.ink, &extents.logical);
    }
    std::lock_guard fontLock(measured.mutex);
    if (measured.extents.size() >= kMeasuredGlyphsKept) measured.extents.clear();
    measured.extents.emplace(glyph, extents);
  }
  if (ink) *ink = extents.ink;
  if (logical) *logical = extents.logical;
}

}  // namespace

std::unique_lock<std::recursive_mutex> lockCairoGlyphs() { return std::unique_lock(cairoGlyphMutex()); }

void guardPangoGlyphMeasuring(PangoFont* font) {
  static std::once_flag once;
  std::call_once(once, [font] {
    PangoFontClass* fontClass = PANGO_FONT_GET_CLASS(font);
    if (!fontClass->get_glyph_extents || fontClass->get_glyph_extents == measureOnce) return;
    measureThroughCairo = fontClass->get_glyph_extents;
    fontClass->get_glyph_extents = measureOnce;
  });
}

}  // namespace quorvel::pdf
