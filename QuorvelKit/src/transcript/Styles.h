// The colours of the transcript and shorthand for its styled texts.
#pragma once

#include <string>

#include "transcript/PDFLayout.h"

namespace quorvel::pdf {

inline constexpr Color kInk = Color::gray(0.08);                     // text
inline constexpr Color kMuted = Color::gray(0.38);                   // secondary text
inline constexpr Color kIncomingFill = Color::gray(0.92);            // bubbles of received messages
inline constexpr Color kOutgoingFill = Color::rgb(0.86, 0.92, 1.0);  // bubbles of sent messages

inline StyledText styled(std::string text, FontFace face, double size, const Color& color,
                         TextAlignment alignment = TextAlignment::left) {
  return StyledText{std::move(text), TextStyle{face, size, color, alignment}};
}

}  // namespace quorvel::pdf
