// Feeds arbitrary text to the PDF's text engine, with the characters that
// have troubled bidirectional layout and shaping made common: every byte
// below 0x20 stands for one of them (the direction controls most of all,
// then marks, right-to-left letters and line breaks); other bytes are taken
// as they are, ill-formed UTF-8 included. The first byte chooses the width.
// Layout must not crash, must lay out no deeper nesting of direction controls
// than the rule allows, and must measure deferred lines as typeset ones.
#include <cairo.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "QuorvelKit/DirectionControls.h"
#include "transcript/drawing/TextEngine.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// True when no direction control of `text` opens a level deeper than the rule allows.
bool withinNesting(std::string_view text) {
  using quorvel::DirectionControls::bounded;
  return bounded(text).text == bounded(text, INT_MAX).text;
}

constexpr std::string_view kPieces[32] = {
    "\u202A", "\u202B", "\u202C",       "\u202D", "\u202E", "\u2066", "\u2067", "\u2068",     "\u2069",  // controls
    "\u202E", "\u2068", "\u2069",       "\u202C", "\u2067",                                              // once more
    "\u200E", "\u200F", "\u061C",                  // marks of direction
    "\u0301", "\u0E49", "\u0E31\u0E49", "\u1EA4",  // combining marks
    "\u05D0", "\u0645", "\u0661",                  // Hebrew, Arabic
    "\n",     "\r\n",   "\u2029",       "\u0085", " ",      "\t",     "\u200D", "\U0001F44D",
};

std::string textOf(std::string_view input) {
  std::string text;
  for (const char byte : input) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x20) {
      text += kPieces[value];
    } else {
      text += byte;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::pdf;
  if (size == 0) return 0;
  const double width = 8 + data[0] % 128 * 3;
  const std::string text = textOf(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const StyledText styled{text, TextStyle{FontFace::regular, 10.5, Color::gray(0.08), TextAlignment::left}};

  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* context = cairo_create(surface);

  const auto lines = typesetLines(styled, width);
  const auto measured = measuredLines(styled, width);
  require(measured.size() == lines.size());
  std::string laidOut;
  double y = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    require(lines[i].width >= 0 && measured[i].width == lines[i].width);
    laidOut += lines[i].text();
    drawTypesetLine(context, *lines[i].line, 0, y += 12);
    drawTypesetLine(context, *measured[i].line, 0, y += 12);
  }
  // What is laid out is already bounded: bounding it again drops nothing.
  require(quorvel::DirectionControls::bounded(laidOut).dropped == 0);

  const Line single = typesetSingleLine(styled, width);
  require(single.width >= 0);
  require(withinNesting(single.text()));
  if (single.line) drawTypesetLine(context, *single.line, 0, y + 12);

  cairo_destroy(context);
  cairo_surface_destroy(surface);
  return 0;
}
