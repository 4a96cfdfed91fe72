#include "transcript/drawing/TypesetLine.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "transcript/drawing/PictureLog.h"

namespace quorvel::pdf {

namespace {

std::uint32_t bitsOf(int value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

int intOf(std::uint32_t bits) {
  int value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The two flags of a glyph; the other bits of pango's bit field are not set
// reliably, and nothing reads them.
std::uint32_t bitsOf(PangoGlyphVisAttr attributes) {
  return (attributes.is_cluster_start ? 1u : 0u) | (attributes.is_color ? 2u : 0u);
}

PangoGlyphVisAttr attributesOf(std::uint32_t bits) {
  PangoGlyphVisAttr attributes{};
  attributes.is_cluster_start = bits & 1u;
  attributes.is_color = (bits >> 1) & 1u;
  return attributes;
}

// Scripts written from right to left, whose runs readers put back into
// logical order themselves.
bool writtenRightToLeft(std::uint8_t script) {
  switch (static_cast<GUnicodeScript>(script)) {
    case G_UNICODE_SCRIPT_ARABIC:
    case G_UNICODE_SCRIPT_HEBREW:
    case G_UNICODE_SCRIPT_SYRIAC:
    case G_UNICODE_SCRIPT_THAANA:
    case G_UNICODE_SCRIPT_NKO:
    case G_UNICODE_SCRIPT_SAMARITAN:
    case G_UNICODE_SCRIPT_MANDAIC: return true;
    default: return false;
  }
}

constexpr std::uint32_t kPlainAttributes = 1;  // starts its cluster, no colour

// In a packed word the glyph id 0xFFFF stands for PANGO_GLYPH_EMPTY (fonts
// number their glyphs below 0xFFFF).
constexpr std::uint32_t kPackedEmpty = 0xFFFF;

bool fitsWord(const PangoGlyphInfo& glyph) {
  const bool idFits = glyph.glyph < kPackedEmpty || glyph.glyph == PANGO_GLYPH_EMPTY;
  return idFits && glyph.geometry.width >= 0 && glyph.geometry.width < 0x10000 && glyph.geometry.x_offset == 0 &&
         glyph.geometry.y_offset == 0 && !glyph.attr.is_color;
}

std::uint32_t packedWord(const PangoGlyphInfo& glyph) {
  const std::uint32_t id = glyph.glyph == PANGO_GLYPH_EMPTY ? kPackedEmpty : glyph.glyph;
  return id << 16 | static_cast<std::uint32_t>(glyph.geometry.width);
}

// How compactly the run's glyphs can be kept: one word a glyph when they are
// one per character, in order, unmoved and without colour, with id and
// advance below 65,535; a word and a half when several characters make one
// glyph (ligatures) but the order holds; six words otherwise.
GlyphStorage storageFor(const PangoGlyphItem& run, const char* text) {
  const PangoGlyphString* glyphs = run.glyphs;
  if ((run.item->analysis.level & 1) != 0) return GlyphStorage::full;
  bool identity = glyphs->num_glyphs == run.item->num_chars;
  const char* character = text + run.item->offset;
  for (int i = 0; i < glyphs->num_glyphs; ++i) {
    const PangoGlyphInfo& glyph = glyphs->glyphs[i];
    const int cluster = glyphs->log_clusters[i];
    const bool startsCluster = i == 0 || cluster != glyphs->log_clusters[i - 1];
    if (!fitsWord(glyph) || cluster < 0 || cluster >= 0x10000 || (i > 0 && cluster < glyphs->log_clusters[i - 1]) ||
        static_cast<bool>(glyph.attr.is_cluster_start) != startsCluster)
      return GlyphStorage::full;
    if (identity) {
      identity = cluster == character - (text + run.item->offset);
      character = g_utf8_next_char(character);
    }
  }
  return identity ? GlyphStorage::identity : GlyphStorage::clustered;
}

std::size_t wordsFor(GlyphStorage storage, int glyphCount) {
  const auto count = static_cast<std::size_t>(glyphCount);
  switch (storage) {
    case GlyphStorage::identity: return count;
    case GlyphStorage::clustered: return count + (count + 1) / 2;
    case GlyphStorage::full: return 6 * count;
  }
  return 0;
}

// Scratch space of the drawing thread, reused from line to line.
struct Scratch {
  PangoItem* item = pango_item_new();
  std::vector<PangoGlyphInfo> glyphs;
  std::vector<int> clusters;
  ~Scratch() {
    item->analysis.font = nullptr;
    item->analysis.extra_attrs = nullptr;
    pango_item_free(item);
  }
};

}  // namespace

GlyphLine::GlyphLine(PangoLayout* layout, PangoLayoutLine* line, Color color)
    : rgba_{color.red, color.green, color.blue, color.alpha} {
  const char* text = pango_layout_get_text(layout);
  int begin = line->start_index;
  int end = line->start_index + line->length;
  std::size_t wordCount = 0;
  std::uint32_t runCount = 0;
  for (GSList* entry = line->runs; entry; entry = entry->next) {
    const auto* run = static_cast<const PangoGlyphItem*>(entry->data);
    begin = std::min(begin, run->item->offset);
    end = std::max(end, run->item->offset + run->item->length);
    wordCount += wordsFor(storageFor(*run, text), run->glyphs->num_glyphs);
    ++runCount;
  }
  const auto byteCount = static_cast<std::size_t>(end - begin);
  wordCount_ = static_cast<std::uint32_t>(wordCount);
  data_ = std::make_unique<std::uint32_t[]>(wordCount + (byteCount + 1 + 3) / 4);  // zeroed: the NUL is there
  std::memcpy(data_.get() + wordCount, text + begin, byteCount);
  lineStart_ = static_cast<std::uint32_t>(line->start_index - begin);
  lineLength_ = static_cast<std::uint32_t>(line->length);
  if (runCount > 1) moreRuns_ = std::make_unique<Run[]>(runCount - 1);
  std::uint32_t nextWord = 0;
  for (GSList* entry = line->runs; entry; entry = entry->next) {
    Run run = makeRun(*static_cast<const PangoGlyphItem*>(entry->data), text, begin, nextWord);
    if (hasFirstRun_) {
      moreRuns_[moreRunCount_++] = run;
    } else {
      firstRun_ = run;
      hasFirstRun_ = true;
    }
  }
}

GlyphLine::Run GlyphLine::makeRun(const PangoGlyphItem& glyphItem, const char* text, int base,
                                  std::uint32_t& nextWord) {
  const PangoItem& item = *glyphItem.item;
  const PangoGlyphString& glyphs = *glyphItem.glyphs;
  Run run;
  run.font = item.analysis.font ? static_cast<PangoFont*>(g_object_ref(item.analysis.font)) : nullptr;
  run.language = item.analysis.language;
  for (GSList* attribute = item.analysis.extra_attrs; attribute; attribute = attribute->next) {
    run.extraAttributes =
        g_slist_prepend(run.extraAttributes, pango_attribute_copy(static_cast<PangoAttribute*>(attribute->data)));
  }
  run.extraAttributes = g_slist_reverse(run.extraAttributes);
  run.level = item.analysis.level;
  run.gravity = item.analysis.gravity;
  run.flags = item.analysis.flags;
  run.script = item.analysis.script;
  run.storage = storageFor(glyphItem, text);
  run.offset = item.offset - base;
  run.length = item.length;
  run.characterCount = item.num_chars;
  run.yOffset = glyphItem.y_offset;
  run.startXOffset = glyphItem.start_x_offset;
  run.endXOffset = glyphItem.end_x_offset;
  run.glyphCount = glyphs.num_glyphs;
  run.firstWord = nextWord;
  std::uint32_t* words = data_.get() + nextWord;
  const int count = glyphs.num_glyphs;
  switch (run.storage) {
    case GlyphStorage::identity:
      for (int i = 0; i < count; ++i) words[i] = packedWord(glyphs.glyphs[i]);
      break;
    case GlyphStorage::clustered:
      for (int i = 0; i < count; ++i) words[i] = packedWord(glyphs.glyphs[i]);
      for (int i = 0; i < count; i += 2) {
        const auto second = i + 1 < count ? static_cast<std::uint32_t>(glyphs.log_clusters[i + 1]) : 0u;
        words[count + i / 2] = static_cast<std::uint32_t>(glyphs.log_clusters[i]) | second << 16;
      }
      break;
    case GlyphStorage::full:
      for (int i = 0; i < count; ++i) {
        const PangoGlyphInfo& glyph = glyphs.glyphs[i];
        std::uint32_t* word = words + 6 * i;
        word[0] = glyph.glyph;
        word[1] = bitsOf(glyph.geometry.width);
        word[2] = bitsOf(glyph.geometry.x_offset);
        word[3] = bitsOf(glyph.geometry.y_offset);
        word[4] = bitsOf(glyph.attr);
        word[5] = bitsOf(glyphs.log_clusters[i]);
      }
      break;
  }
  nextWord += static_cast<std::uint32_t>(wordsFor(run.storage, count));
  return run;
}

GlyphLine::~GlyphLine() {
  auto release = [](Run& run) {
    if (run.font) g_object_unref(run.font);
    g_slist_free_full(run.extraAttributes, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  };
  if (hasFirstRun_) release(firstRun_);
  for (std::uint32_t i = 0; i < moreRunCount_; ++i) release(moreRuns_[i]);
}

// As pango draws a layout line: each run at the advance of the runs before
// it. The run's place is folded into its glyph offsets, so that every glyph
// lands on the same position, to the last bit, as from the layout line.
void GlyphLine::draw(cairo_t* context, double x, double y) const {
  cairo_set_source_rgba(context, rgba_[0], rgba_[1], rgba_[2], rgba_[3]);
  cairo_move_to(context, x, y);
  int advance = 0;
  if (!hasFirstRun_) return;
  drawRun(context, firstRun_, moreRunCount_ > 0 ? &moreRuns_[0] : nullptr, advance);
  for (std::uint32_t i = 0; i < moreRunCount_; ++i) {
    drawRun(context, moreRuns_[i], i + 1 < moreRunCount_ ? &moreRuns_[i + 1] : nullptr, advance);
  }
}

void GlyphLine::drawRun(cairo_t* context, const Run& run, const Run* next, int& advance) const {
  thread_local Scratch scratch;
  advance += run.startXOffset;
  const auto count = static_cast<std::size_t>(run.glyphCount);
  scratch.glyphs.resize(count);
  scratch.clusters.resize(count);
  const std::uint32_t* words = data_.get() + run.firstWord;
  const char* character = characters() + run.offset;
  int width = 0;
  for (std::size_t i = 0; i < count; ++i) {
    PangoGlyphInfo& glyph = scratch.glyphs[i];
    if (run.storage == GlyphStorage::full) {
      const std::uint32_t* word = words + 6 * i;
      glyph.glyph = word[0];
      glyph.geometry.width = intOf(word[1]);
      glyph.geometry.x_offset = intOf(word[2]);
      glyph.geometry.y_offset = intOf(word[3]);
      glyph.attr = attributesOf(word[4]);
      scratch.clusters[i] = intOf(word[5]);
    } else {
      const std::uint32_t word = words[i];
      glyph.glyph = word >> 16 == kPackedEmpty ? PANGO_GLYPH_EMPTY : word >> 16;
      glyph.geometry.width = static_cast<int>(word & 0xFFFF);
      glyph.geometry.x_offset = 0;
      glyph.geometry.y_offset = 0;
      if (run.storage == GlyphStorage::identity) {
        scratch.clusters[i] = static_cast<int>(character - (characters() + run.offset));
        character = g_utf8_next_char(character);
      } else {
        const std::uint32_t pair = words[count + i / 2];
        scratch.clusters[i] = static_cast<int>(i % 2 == 0 ? pair & 0xFFFF : pair >> 16);
      }
      glyph.attr = attributesOf(i == 0 || scratch.clusters[i] != scratch.clusters[i - 1] ? kPlainAttributes : 0);
    }
    width += glyph.geometry.width;
    glyph.geometry.x_offset += advance;
    glyph.geometry.y_offset -= run.yOffset;
  }
  PangoGlyphString glyphString{};
  glyphString.num_glyphs = run.glyphCount;
  glyphString.glyphs = scratch.glyphs.data();
  glyphString.log_clusters = scratch.clusters.data();
  glyphString.space = run.glyphCount;
  PangoItem& item = *scratch.item;
  item.offset = run.offset;
  item.length = run.length;
  item.num_chars = run.characterCount;
  item.analysis.font = run.font;
  item.analysis.language = run.language;
  item.analysis.extra_attrs = run.extraAttributes;
  item.analysis.level = run.level;
  item.analysis.gravity = run.gravity;
  item.analysis.flags = run.flags;
  item.analysis.script = run.script;
  PangoGlyphItem glyphItem{&item, &glyphString, 0, 0, 0};
  if (!showAsOneCluster(context, run, next, scratch.glyphs)) {
    double baseX = 0;
    double baseY = 0;
    cairo_get_current_point(context, &baseX, &baseY);
    pango_cairo_show_glyph_item(context, characters(), &glyphItem);
    notePictures(context, run, scratch.glyphs, scratch.clusters, baseX);
  }
  advance += width + run.endXOffset;
}

// Readers take the text of a run from its glyphs' own characters where
// glyphs and characters match one to one in order; a right-to-left run (drawn
// in visual order) or a shaped one (glyphs moved or reordered: marks,
// conjuncts) they would read piece by piece, or in the wrong order. Such a run is drawn as one
// cluster whose text is the run's logical text, which the PDF surface writes
// as the run's /ActualText. Glyphs land where pango would put them, to the
// last bit. Colour glyphs (drawn as pictures) and boxes for missing glyphs
// are left to pango.
bool GlyphLine::showAsOneCluster(cairo_t* context, const Run& run, const Run* next,
                                 const std::vector<PangoGlyphInfo>& glyphs) const {
  // Ligatures in order (clustered) are left to cairo, which writes
  // /ActualText around each ligature glyph alone.
  if ((run.level & 1) == 0 && run.storage != GlyphStorage::full) return false;
  // A right-to-left run of another script (a direction override) readers
  // take in drawn order, which no text of its own would mend.
  if ((run.level & 1) != 0 && !writtenRightToLeft(run.script)) return false;
  if (!run.font || run.length <= 0 || glyphs.empty()) return false;
  for (const PangoGlyphInfo& glyph : glyphs) {
    if (glyph.attr.is_color || (glyph.glyph != PANGO_GLYPH_EMPTY && (glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG))) {
      return false;
    }
  }
  cairo_scaled_font_t* font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run.font));
  if (!font || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) return false;
  double baseX = 0;
  double baseY = 0;
  cairo_get_current_point(context, &baseX, &baseY);
  thread_local std::vector<cairo_glyph_t> placed;
  placed.clear();
  int position = 0;
  for (const PangoGlyphInfo& glyph : glyphs) {
    if (glyph.glyph != PANGO_GLYPH_EMPTY) {
      const double x = baseX + static_cast<double>(position + glyph.geometry.x_offset) / PANGO_SCALE;
      const double y =
          glyph.geometry.y_offset == 0 ? baseY : baseY + static_cast<double>(glyph.geometry.y_offset) / PANGO_SCALE;
      placed.push_back(cairo_glyph_t{glyph.glyph, x, y});
    }
    position += glyph.geometry.width;
  }
  if (placed.empty()) return false;
  // pango hands cairo a right-to-left run's glyphs from the right; so does
  // this, so that cairo's rounding of their positions comes out the same.
  if ((run.level & 1) != 0) std::reverse(placed.begin(), placed.end());
  // Readers put the characters of a right-to-left stretch into logical order
  // themselves, taking what they find for visual order: such a run's text
  // goes in reversed, character by character.
  thread_local std::string text;
  text.assign(characters() + run.offset, static_cast<std::size_t>(run.length));
  if ((run.level & 1) != 0) {
    std::string reversed;
    reversed.reserve(text.size());
    for (const char* end = text.data() + text.size(); end > text.data();) {
      const char* start = g_utf8_find_prev_char(text.data(), end);
      if (!start) break;
      reversed.append(start, static_cast<std::size_t>(end - start));
      end = start;
    }
    text = std::move(reversed);
    // poppler, laying a line out left to right, turns round the stretch from
    // a right-to-left letter up to the next left-to-right one, blanks between
    // included: the space after this run would come out in front of it. An
    // empty left-to-right embedding (LRE, PDF), invisible and without effect
    // on pasted text, ends the stretch at the run's right end. Before a
    // further right-to-left run it would split one stretch into two and
    // swap them.
    if (next && (next->level & 1) == 0) text += "\u202A\u202C";
  }
  const cairo_text_cluster_t cluster{static_cast<int>(text.size()), static_cast<int>(placed.size())};
  cairo_save(context);
  cairo_set_scaled_font(context, font);
  cairo_show_text_glyphs(context, text.data(), static_cast<int>(text.size()), placed.data(),
                         static_cast<int>(placed.size()), &cluster, 1, cairo_text_cluster_flags_t{});
  cairo_restore(context);
  cairo_move_to(context, baseX, baseY);
  return true;
}

// cairo draws each colour glyph with ink as a picture of its own, in glyph
// order; glyphs without ink (the spaces of an emoji font) it leaves out. Each
// picture stands for its cluster's characters and those of the inkless
// clusters up to the next picture, so that every character of the run is in
// the text once.
void GlyphLine::notePictures(cairo_t* context, const Run& run, const std::vector<PangoGlyphInfo>& glyphs,
                             const std::vector<int>& clusters, double baseX) const {
  if (!run.font || std::none_of(glyphs.begin(), glyphs.end(), [](const auto& glyph) { return glyph.attr.is_color; }))
    return;
  cairo_scaled_font_t* font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run.font));
  if (!font) return;
  struct Drawn {
    int start;  // of its cluster, or -1 for a further picture of a cluster already given its text
    int position;
    int width;
  };
  std::vector<Drawn> drawn;
  std::vector<int> givenStarts;
  int position = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const PangoGlyphInfo& glyph = glyphs[i];
    const int at = position + glyph.geometry.x_offset;
    position += glyph.geometry.width;
    if (!glyph.attr.is_color || glyph.glyph == PANGO_GLYPH_EMPTY || (glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG)) continue;
    cairo_glyph_t one{glyph.glyph, 0, 0};
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(font, &one, 1, &extents);
    if (extents.width <= 0 || extents.height <= 0) continue;
    const bool given = std::find(givenStarts.begin(), givenStarts.end(), clusters[i]) != givenStarts.end();
    drawn.push_back({given ? -1 : clusters[i], at, glyph.geometry.width});
    if (!given) givenStarts.push_back(clusters[i]);
  }
  std::sort(givenStarts.begin(), givenStarts.end());
  for (const Drawn& picture : drawn) {
    DrawnPicture noted{{},
                       baseX + static_cast<double>(picture.position) / PANGO_SCALE,
                       static_cast<double>(picture.width) / PANGO_SCALE};
    if (picture.start >= 0) {
      const auto at = std::lower_bound(givenStarts.begin(), givenStarts.end(), picture.start);
      // The first picture in logical order also takes the inkless characters
      // before it.
      const int from = at == givenStarts.begin() ? 0 : picture.start;
      const int to = at + 1 == givenStarts.end() ? run.length : *(at + 1);
      noted.text.assign(characters() + run.offset + from, static_cast<std::size_t>(to - from));
    }
    notePicture(context, std::move(noted));
  }
}

}  // namespace quorvel::pdf
