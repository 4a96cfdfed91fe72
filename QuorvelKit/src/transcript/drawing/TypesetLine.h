// Typeset lines kept for drawing without their pango layout. A layout with
// every line of a long conversation alive would take about ten kilobytes a
// message; a GlyphLine keeps the line's characters, its colour and, per run,
// the font and the shaped glyphs in a few bytes a glyph. Drawing it gives the
// same PDF operations as drawing the layout line itself.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transcript/PDFLayout.h"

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

  std::string text() const override { return std::string(characters() + lineStart_, lineLength_); }
  void draw(cairo_t* context, double x, double y) const override;

 private:
  // One pango run: an item of text in one font and its glyphs, kept in the
  // line's words as compactly as they allow (see GlyphStorage).
  struct Run {
    PangoFont* font = nullptr;  // a reference of its own
    PangoLanguage* language = nullptr;
    GSList* extraAttributes = nullptr;  // copies, owned
    std::uint8_t level = 0;
    std::uint8_t gravity = 0;
    std::uint8_t flags = 0;
    std::uint8_t script = 0;
    GlyphStorage storage = GlyphStorage::full;
    int offset = 0;  // of the item in the line's characters
    int length = 0;
    int characterCount = 0;
    int yOffset = 0;
    int startXOffset = 0;
    int endXOffset = 0;
    int glyphCount = 0;
    std::uint32_t firstWord = 0;
  };

  Run makeRun(const PangoGlyphItem& run, const char* text, int base, std::uint32_t& nextWord);
  // Draws `run`, which `next` (null at the line's end) follows to its right.
  void drawRun(cairo_t* context, const Run& run, const Run* next, int& advance) const;
  // Draws a run whose glyphs do not show its characters one to one in order
  // as one cluster with the run's logical text; false, drawing nothing, for
  // a run that pango draws as it is. `next` as for drawRun.
  bool showAsOneCluster(cairo_t* context, const Run& run, const Run* next,
                        const std::vector<PangoGlyphInfo>& glyphs) const;
  // Notes on the context's picture log (PictureLog.h) each picture that
  // drawing the run's glyphs (with their logical `clusters`, their offsets
  // from `baseX`) has just put in.
  void notePictures(cairo_t* context, const Run& run, const std::vector<PangoGlyphInfo>& glyphs,
                    const std::vector<int>& clusters, double baseX) const;
  // The text the runs refer to (the line's, and more when a run reaches
  // beyond it), stored after the glyph words and ending in a NUL.
  const char* characters() const { return reinterpret_cast<const char*>(data_.get() + wordCount_); }

  // Glyph words of all runs, then the characters: one allocation a line.
  std::unique_ptr<std::uint32_t[]> data_;
  std::uint32_t wordCount_ = 0;
  std::uint32_t lineStart_ = 0;
  std::uint32_t lineLength_ = 0;
  std::uint32_t moreRunCount_ = 0;
  double rgba_[4] = {0, 0, 0, 1};
  // Nearly every line is one run; it is kept in place, further runs apart.
  Run firstRun_;
  std::unique_ptr<Run[]> moreRuns_;
  bool hasFirstRun_ = false;
};

}  // namespace quorvel::pdf
