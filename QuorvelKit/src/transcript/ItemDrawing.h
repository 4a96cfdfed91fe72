// Paints the placed items of one transcript page: the bubbles first, then
// every item over them.
#pragma once

#include <vector>

#include "transcript/PDFLayout.h"
#include "transcript/PageGeometry.h"
#include "transcript/drawing/Canvas.h"

namespace quorvel::pdf {

// One rounded bubble behind each run of consecutive bubble parts of one
// message.
void drawBubbles(Canvas& canvas, const PageGeometry& page, const std::vector<Placed>& placed);

// The content of one item, clipped to its inkClip (ItemBox.h); the canvas's
// state is as it was afterwards.
void drawItem(Canvas& canvas, const PageGeometry& page, const Placed& placed);

}  // namespace quorvel::pdf
