#include "transcript/drawing/TextEngine.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "QuorvelKit/DirectionControls.h"
#include "support/Utf8.h"
#include "transcript/GObjectPtr.h"
#include "transcript/drawing/CairoGlyphGuard.h"

namespace quorvel::pdf {

namespace {

struct FontDescriptionFree {
  void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};

// Layout at the PDF's own scale: unhinted metrics and unrounded glyph
// positions, so that measured widths are the widths drawn.
PangoContext* threadContext() {
  thread_local GObjectPtr<PangoContext> context = [] {
    PangoFontMap* fontMap = pango_cairo_font_map_get_default();
    GObjectPtr<PangoContext> made(pango_font_map_create_context(fontMap));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(made.get(), options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(made.get(), FALSE);
    std::unique_ptr<PangoFontDescription, FontDescriptionFree> sample(
        pango_font_description_from_string("Helvetica 12"));
    if (GObjectPtr<PangoFont> font(pango_font_map_load_font(fontMap, made.get(), sample.get())); font) {
      guardPangoGlyphMeasuring(font.get());
    }
    return made;
  }();
  return context.get();
}

GObjectPtr<PangoLayout> makeLayout(const StyledText& text) {
  GObjectPtr<PangoLayout> layout(pango_layout_new(threadContext()));
  std::unique_ptr<PangoFontDescription, FontDescriptionFree> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), "Helvetica");
  pango_font_description_set_weight(font.get(),
                                    text.style.face == FontFace::bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(font.get(),
                                   text.style.face == FontFace::oblique ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(font.get(), text.style.size * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  switch (text.style.alignment) {
    case TextAlignment::left: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT); break;
    case TextAlignment::right: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT); break;
    case TextAlignment::center: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER); break;
  }
  // A word too long for its line is broken between two characters, and no
  // hyphen is added there: the transcript shows exactly the characters of the
  // message (a hyphen in a broken link or code would read as part of it).
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout.get(), attributes);
  pango_attr_list_unref(attributes);
  pango_layout_set_text(layout.get(), text.string.data(), static_cast<int>(text.string.size()));
  return layout;
}

int pangoUnits(double points) { return static_cast<int>(std::clamp(std::floor(points * PANGO_SCALE), 1.0, 1.0e9)); }

bool isWhiteSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Byte index in the layout text where the line's trailing white space begins.
int trailingWhiteSpaceStart(const std::string& text, const PangoLayoutLine* line) {
  int end = line->start_index + line->length;
  while (end > line->start_index) {
    // U+00A0 and the other Unicode blanks are kept: they are not break spaces.
    if (!isWhiteSpaceByte(text[static_cast<std::size_t>(end - 1)])) break;
    --end;
  }
  return end;
}

// Advance of the glyphs whose characters lie at or after `from` in the line.
int glyphWidthFrom(const PangoLayoutLine* line, int from) {
  int width = 0;
  for (GSList* run = line->runs; run; run = run->next) {
    auto* glyphItem = static_cast<PangoGlyphItem*>(run->data);
    const PangoGlyphString* glyphs = glyphItem->glyphs;
    for (int i = 0; i < glyphs->num_glyphs; ++i) {
      if (glyphItem->item->offset + glyphs->log_clusters[i] >= from) width += glyphs->glyphs[i].geometry.width;
    }
  }
  return width;
}

// The measurements of a layout line; the drawable line is the caller's to make.
Line measureLine(PangoLayoutLine* layoutLine, const StyledText& text, bool withoutTrailing) {
  PangoRectangle ink;
  PangoRectangle logical;
  pango_layout_line_get_extents(layoutLine, &ink, &logical);
  Line line;
  line.ascent = -static_cast<double>(logical.y) / PANGO_SCALE;
  line.descent = static_cast<double>(logical.y + logical.height) / PANGO_SCALE;
  if (ink.width > 0 && ink.height > 0) {
    line.ink = InkExtents{static_cast<double>(ink.x) / PANGO_SCALE, static_cast<double>(ink.y) / PANGO_SCALE,
                          static_cast<double>(ink.x + ink.width) / PANGO_SCALE,
                          static_cast<double>(ink.y + ink.height) / PANGO_SCALE};
  }
  int width = logical.width;
  if (withoutTrailing) width -= glyphWidthFrom(layoutLine, trailingWhiteSpaceStart(text.string, layoutLine));
  line.width = std::max(0.0, static_cast<double>(width) / PANGO_SCALE);
  return line;
}

}  // namespace

namespace {

// Pango wants well-formed UTF-8; texts from the database may not be.
StyledText wellFormed(const StyledText& text) {
  if (g_utf8_validate(text.string.data(), static_cast<gssize>(text.string.size()), nullptr)) return text;
  std::string repaired;
  for (char c : detail::repairUtf8(text.string)) {
    if (c == '\0') {
      repaired += "\uFFFD";  // pango stops at a NUL character
    } else {
      repaired += c;
    }
  }
  return StyledText{std::move(repaired), text.style};
}

// Direction controls nested deeper than the rule allows are left out: fribidi
// 1.0.8 reads freed memory, and may crash, on nesting past its own limit.
StyledText withinNesting(StyledText text) {
  text.string = DirectionControls::bounded(text.string).text;
  return text;
}

// Length in bytes of the line break at `at` (CR LF counts as one), or 0. These
// are the characters after which Unicode requires a new line: LF, CR, VT, FF,
// NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
std::size_t lineBreakLength(std::string_view text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  switch (byte(at)) {
    case '\r': return byte(at + 1) == '\n' ? 2 : 1;
    case '\n':
    case '\v':
    case '\f': return 1;
    case 0xC2: return byte(at + 1) == 0x85 ? 2 : 0;
    case 0xE2: return byte(at + 1) == 0x80 && (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9) ? 3 : 0;
    default: return 0;
  }
}

// Pango starts a new paragraph at LF, CR, LS and PS but draws VT, FF and NEL
// as hex boxes on the same line; they become LF so that every line break
// character starts a new line.
StyledText withParagraphBreaks(StyledText text) {
  std::string& s = text.string;
  if (s.find_first_of("\v\f\xC2") == std::string::npos) return text;
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t length = lineBreakLength(s, i);
    const bool foreign = s[i] == '\v' || s[i] == '\f' || (length == 2 && s[i] == '\xC2');
    out += foreign ? std::string_view("\n") : std::string_view(s).substr(i, std::max<std::size_t>(length, 1));
    i += std::max<std::size_t>(length, 1);
  }
  s = std::move(out);
  return text;
}

// One line has no paragraphs: each run of line breaks inside the text becomes
// one blank (pango would draw a return symbol, or a hex box for CR), and runs
// at either end are dropped.
StyledText withoutLineBreaks(StyledText text) {
  const std::string& s = text.string;
  std::string out;
  out.reserve(s.size());
  bool pendingBlank = false;
  for (std::size_t i = 0; i < s.size();) {
    if (const std::size_t length = lineBreakLength(s, i)) {
      pendingBlank = !out.empty();
      i += length;
      continue;
    }
    if (pendingBlank) out += ' ';
    pendingBlank = false;
    out += s[i++];
  }
  text.string = std::move(out);
  return text;
}

}  // namespace

namespace {

// Pango leaves a paragraph of more than about 256 KB unwrapped, as one line
// that the page then cuts off, and its breaking of a word too long for a line
// costs time that grows with the square of the word's length. A long text is
// therefore laid out a window at a time: every line of a window but its last
// is kept, and the next window starts where that last line started. Line
// breaking is greedy, so the lines kept are those of the whole text; a short
// text is laid out in one piece as before.
constexpr std::size_t kWindowBytes = 2048;
constexpr std::size_t kWindowedAbove = 8192;
// A line of more than this many bytes is one letter under thousands of
// combining marks (or a run of zero-width characters): shaping it costs time
// with the square of its length, so it is cut here and goes on in a new line.
constexpr std::size_t kLongestLine = 16384;

// The end of a window of at most `length` bytes from `begin`: on a character
// boundary, and never between the CR and LF of one line break.
std::size_t windowEnd(const std::string& text, std::size_t begin, std::size_t length) {
  if (length >= text.size() - begin) return text.size();
  std::size_t end = begin + length;
  while (end > begin + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  if (end > begin + 1 && text[end - 1] == '\r' && text[end] == '\n') --end;
  return end;
}

// The lines of a wrapped layout of `text` (prepared) at `width`, each made by
// `make` from the layout of the part of the text that holds the line.
template <typename Make>
std::vector<Line> wrappedLines(const StyledText& text, double width, Make make) {
  std::vector<Line> result;
  if (text.string.empty()) return result;
  const bool windowed = text.string.size() > kWindowedAbove;
  std::size_t begin = 0;
  std::size_t windowLength = kWindowBytes;
  for (;;) {
    const std::size_t end = windowed ? windowEnd(text.string, begin, windowLength) : text.string.size();
    const bool isLast = end == text.string.size();
    const StyledText window{windowed ? text.string.substr(begin, end - begin) : std::string(), text.style};
    const StyledText& piece = windowed ? window : text;
    GObjectPtr<PangoLayout> layout = makeLayout(piece);
    pango_layout_set_width(layout.get(), pangoUnits(width));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    GSList* lines = pango_layout_get_lines_readonly(layout.get());
    // A single line longer than the window (a letter under many combining
    // marks) is laid out again in a wider one, up to the longest line.
    const bool cutLine = !isLast && g_slist_length(lines) < 2;
    if (cutLine && windowLength < kLongestLine) {
      windowLength *= 2;
      continue;
    }
    // Every line is kept, however long the text: a message's text lines each
    // become an item of their own and are spread over as many pages as needed.
    for (GSList* entry = lines; entry; entry = entry->next) {
      auto* layoutLine = static_cast<PangoLayoutLine*>(entry->data);
      if (!entry->next && !isLast && !cutLine) {
        begin += static_cast<std::size_t>(layoutLine->start_index);
        break;
      }
      // After a final line break pango opens one more, empty line; a text
      // frame has no line there.
      if (!entry->next && layoutLine->length == 0 && !result.empty()) break;
      Line line = measureLine(layoutLine, piece, true);
      line.line = make(layout.get(), layoutLine, piece, result.size());
      result.push_back(std::move(line));
    }
    if (isLast) return result;
    if (cutLine) begin = end;
    windowLength = kWindowBytes;
  }
}

std::shared_ptr<const TypesetLine> glyphLine(PangoLayout* layout, PangoLayoutLine* line, const StyledText& text) {
  return std::make_shared<const GlyphLine>(layout, line, text.style.color);
}

// A paragraph whose lines are typeset again when they are drawn. A block is
// drawn line by line: the first line drawn typesets them all and the others
// take theirs from it, so that drawing a block costs one layout of its text,
// not one a line (which grew with the square of a long label's length). The
// lines are kept until the block's last line is drawn, and only for the
// thread that typeset them: their fonts are that thread's.
class DeferredParagraph {
 public:
  DeferredParagraph(StyledText text, double width) : text_(std::move(text)), width_(width) {}

  const StyledText& text() const { return text_; }

  std::shared_ptr<const TypesetLine> line(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    if (typeset_.empty() || typesetOn_ != std::this_thread::get_id()) {
      typeset_ = wrappedLines(text_, width_,
                              [](PangoLayout* layout, PangoLayoutLine* line, const StyledText& piece, std::size_t) {
                                return glyphLine(layout, line, piece);
                              });
      typesetOn_ = std::this_thread::get_id();
    }
    std::shared_ptr<const TypesetLine> found = typeset_.at(index).line;
    if (index + 1 == typeset_.size()) typeset_.clear();
    return found;
  }

 private:
  StyledText text_;
  double width_;
  mutable std::mutex mutex_;
  mutable std::vector<Line> typeset_;
  mutable std::thread::id typesetOn_;
};

// A line typeset again from its paragraph when drawn.
class DeferredLine final : public TypesetLine {
 public:
  DeferredLine(std::shared_ptr<const DeferredParagraph> paragraph, std::size_t index)
      : paragraph_(std::move(paragraph)), index_(index) {}

  std::string text() const override { return paragraph_->line(index_)->text(); }
  void draw(cairo_t* context, double x, double y) const override { paragraph_->line(index_)->draw(context, x, y); }

 private:
  std::shared_ptr<const DeferredParagraph> paragraph_;
  std::size_t index_;
};

}  // namespace

std::vector<Line> typesetLines(const StyledText& original, double width) {
  const StyledText text = withinNesting(withParagraphBreaks(wellFormed(original)));
  return wrappedLines(text, width,
                      [](PangoLayout* layout, PangoLayoutLine* line, const StyledText& piece, std::size_t) {
                        return glyphLine(layout, line, piece);
                      });
}

std::vector<Line> measuredLines(const StyledText& original, double width) {
  auto paragraph =
      std::make_shared<const DeferredParagraph>(withinNesting(withParagraphBreaks(wellFormed(original))), width);
  return wrappedLines(
      paragraph->text(), width, [&paragraph](PangoLayout*, PangoLayoutLine*, const StyledText&, std::size_t index) {
        return std::shared_ptr<const TypesetLine>(std::make_shared<const DeferredLine>(paragraph, index));
      });
}

Line typesetSingleLine(const StyledText& original, double width) {
  const StyledText text = withinNesting(withoutLineBreaks(wellFormed(original)));
  auto layoutLine = [&text](const std::string& string) {
    StyledText styledString{string, text.style};
    GObjectPtr<PangoLayout> layout = makeLayout(styledString);
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    PangoLayoutLine* only = pango_layout_get_line_readonly(layout.get(), 0);
    Line line = measureLine(only, styledString, false);
    line.line = glyphLine(layout.get(), only, styledString);
    return line;
  };
  Line whole = layoutLine(text.string);
  if (whole.width <= width) return whole;

  // Cut at character boundaries: the longest head that fits with "…" after it.
  GObjectPtr<PangoLayout> layout = makeLayout(text);
  int attributeCount = 0;
  const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout.get(), &attributeCount);
  std::vector<std::size_t> cuts;  // byte offsets of the cursor positions, ascending
  const char* start = text.string.c_str();
  const char* position = start;
  for (int i = 0; i < attributeCount && position <= start + text.string.size(); ++i) {
    if (attributes[i].is_cursor_position) cuts.push_back(static_cast<std::size_t>(position - start));
    if (*position == '\0') break;
    position = g_utf8_next_char(position);
  }
  auto truncated = [&](std::size_t cut) {
    std::string head = text.string.substr(0, cut);
    while (!head.empty() && isWhiteSpaceByte(head.back())) head.pop_back();
    return layoutLine(DirectionControls::closingOpen(head) + "\u2026");
  };
  std::optional<Line> best;
  std::size_t low = 0, high = cuts.size();  // search among cuts[0, high)
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    Line candidate = truncated(cuts[middle]);
    if (candidate.width <= width) {
      best = std::move(candidate);
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // Even "…" alone does not fit: the whole line stays.
  return best ? *best : whole;
}

void drawTypesetLine(cairo_t* context, const TypesetLine& line, double x, double y) {
  const std::unique_lock cairoLock = lockCairoGlyphs();
  line.draw(context, x, y);
}

}  // namespace quorvel::pdf
