// The measured pieces from which the transcript PDF is laid out and drawn:
// styled texts, typeset lines, pictures, transcript items and placed items.
// They are plain values; the typeset line and the picture they hold are shared,
// immutable and opaque here (drawing/TextEngine.h and pictures/Thumbnail.h
// know them).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::pdf {

class TypesetLine;
class Thumbnail;
class Canvas;

// A colour with alpha. Gray colours have equal components and `isGray` set.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool isGray = false;

  static constexpr Color gray(double white, double alpha = 1) { return {white, white, white, alpha, true}; }
  static constexpr Color rgb(double r, double g, double b, double alpha = 1) { return {r, g, b, alpha, false}; }
  bool operator==(const Color&) const = default;
};

// The three faces of the one family the transcript uses, known by their
// PostScript names "Helvetica", "Helvetica-Bold" and "Helvetica-Oblique".
enum class FontFace { regular, bold, oblique };

enum class TextAlignment { left, right, center };

// One font, one colour and one alignment over a whole string.
struct TextStyle {
  FontFace face = FontFace::regular;
  double size = 10;
  Color color;
  TextAlignment alignment = TextAlignment::left;

  bool operator==(const TextStyle&) const = default;
};

struct StyledText {
  std::string string;
  TextStyle style;
};

// Where a line's glyphs put ink, from the left end of its baseline, with y
// growing down: `top` is negative for ink above the baseline. All zero for a
// line without ink.
struct InkExtents {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// One typeset line of text. `line` is the drawable line; `ascent` and
// `descent` are measured from the baseline (both positive); `width` is the
// advance used to place the line; `ink` is where its glyphs draw, which
// combining marks can take far outside the other three.
struct Line {
  std::shared_ptr<const TypesetLine> line;
  double ascent = 0;
  double descent = 0;
  double width = 0;
  InkExtents ink;

  // The characters of the line (for dumps and tests).
  std::string text() const;
};

// The height of a block of lines: every line's ascent + descent + 2.
double blockHeight(const std::vector<Line>& lines);

// A decoded thumbnail ready to be embedded: pixel size and encoded data.
struct Picture {
  std::shared_ptr<const Thumbnail> thumbnail;

  int pixelWidth() const;
  int pixelHeight() const;
};

// What one transcript item shows, with its content. `lines` holds the lines of
// dayHeader, senderLine, note and event and the single line of bubbleText;
// `picture` is set for bubbleImage, with `description` (the attachment's display
// name and row id) for readers that cannot see it; `width` and `height` are
// the display size of bubbleImage and bubbleVideo.
struct ItemKind {
  enum Case : std::uint8_t { dayHeader, senderLine, bubbleText, bubbleImage, bubbleVideo, note, event };

  Case kind = dayHeader;
  std::vector<Line> lines;
  Picture picture;
  std::string description;
  double width = 0;
  double height = 0;

  bool isBubblePart() const { return kind == bubbleText || kind == bubbleImage || kind == bubbleVideo; }
  // "dayHeader", "senderLine", ... as the case is named.
  const char* name() const;
};

// One vertical slice of the transcript with the rules pagination needs.
struct Item {
  ItemKind kind;
  double height = 0;
  bool keepWithNext = false;
  std::optional<std::int64_t> messageID;
  bool isFromMe = false;
  double bubbleWidth = 0;
  double spaceAfter = 0;
  // "(continued)" sender lines repeated at the top of a page that begins
  // with this item.
  std::optional<std::vector<Line>> continuation;
  // For a dayHeader: the date of the day's first message, in seconds since
  // 2001-01-01 UTC, from which the bookmarks are named.
  std::optional<double> day;
};

// One item on a page, at top-down position `y` of its top edge.
struct Placed {
  Item item;
  double y = 0;
};

}  // namespace quorvel::pdf
