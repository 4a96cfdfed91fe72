// Shorthand for the styled texts of the transcript.
#pragma once

#include <string>

#include "QuorvelKit/PDFLayout.h"

namespace quorvel::pdf {

inline StyledText styled(std::string text, FontFace face, double size, const Color& color,
                         TextAlignment alignment = TextAlignment::left) {
  return StyledText{std::move(text), TextStyle{face, size, color, alignment}};
}

}  // namespace quorvel::pdf
