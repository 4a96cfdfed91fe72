// Typeset lines kept for drawing without their pango layout. A layout with
// every line of a long conversation alive would take about ten kilobytes a
// message; a GlyphLine keeps the line's characters, its colour and, per run,
// the font and the shaped glyphs in a few bytes a glyph. Drawing it gives the
// same PDF operations as drawing the layout line itself.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QuorvelKit/PDFLayout.h"

namespace quorvel::pdf {

// How the glyphs of one run are kept: `identity` one word a glyph (id and
// advance; glyph i shows character i), `clustered` one word a glyph and half a
// word for its cluster (ligatures), `full` six words a glyph.
enum class GlyphStorage : std::uint8_t { identity, clustered, full };

// A line ready to be drawn: its characters and its drawing.
class TypesetLine {
 public:
  virtual ~TypesetLine() = default;
  // The characters of the line.
  virtual std::string text() const = 0;
  // Draws the line with the left end of its baseline at (x, y), in its colour.
  virtual void draw(cairo_t* context, double x, double y) const = 0;
};

// A line with its shaped glyphs.
class GlyphLine final : public TypesetLine {
 public:
  // Copies what drawing needs out of `line` of `layout`.
  GlyphLine(PangoLayout* layout, PangoLayoutLine* line, Color color);
  ~GlyphLine() override;
  GlyphLine(const GlyphLine&) = delete;
  GlyphLine& operator=(const GlyphLine&) = delete;

  std::string text() const override { return characters_.substr(lineStart_, lineLength_); }
  void draw(cairo_t* context, double x, double y) const override;

 private:
  // One pango run: an item of text in one font and its glyphs, kept in
  // `words_` as compactly as they allow (see GlyphStorage).
  struct Run {
    PangoFont* font = nullptr;  // a reference of its own
    PangoLanguage* language = nullptr;
    GSList* extraAttributes = nullptr;  // copies, owned
    std::uint8_t level = 0;
    std::uint8_t gravity = 0;
    std::uint8_t flags = 0;
    std::uint8_t script = 0;
    GlyphStorage storage = GlyphStorage::full;
    int offset = 0;  // of the item in `characters_`
    int length = 0;
    int characterCount = 0;
    int yOffset = 0;
    int startXOffset = 0;
    int endXOffset = 0;
    int glyphCount = 0;
    std::uint32_t firstWord = 0;  // in `words_`
  };

  Run makeRun(const PangoGlyphItem& run, const char* text, int base);
  void drawRun(cairo_t* context, const Run& run, int& advance) const;

  std::string characters_;  // the text the runs refer to: the line's, and more when a run reaches beyond it
  std::uint32_t lineStart_ = 0;
  std::uint32_t lineLength_ = 0;
  Color color_;
  // Nearly every line is one run; it is kept in place, further runs apart.
  Run firstRun_;
  bool hasFirstRun_ = false;
  std::vector<Run> moreRuns_;
  std::vector<std::uint32_t> words_;
};

}  // namespace quorvel::pdf
