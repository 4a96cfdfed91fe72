// Where the content of a transcript item stands on its page: the box it is
// given, the clip its drawing is held to, and the origins of its lines. The
// drawing and the layout's check for cut ink both ask here.
#pragma once

#include <vector>

#include "transcript/PDFLayout.h"
#include "transcript/PageGeometry.h"
#include "transcript/drawing/Canvas.h"

namespace quorvel::pdf {

// The left edge of the bubble of a bubble part: at the left margin, or for
// the owner's messages ending at the right one.
double bubbleLeft(const PageGeometry& page, const Item& item);

// The box of `item` with its top at `y`: its bubble for a bubble part, the
// width between the margins for every other item, and the item's height.
Rect itemBox(const PageGeometry& page, const Item& item, double y);

// What the drawing of `item` at `y` is clipped to: its box grown on every side
// by the height of one line of its text (marks of Thai and Vietnamese rise
// above their line), by no more above and below than keeps an item placed in
// the band clear of the header and footer rules, and never across those rules.
// Items without lines (pictures, video placeholders) keep to their box.
Rect inkClip(const PageGeometry& page, const Item& item, double y);

// The left end of the baseline of each line the item draws, in order.
std::vector<Point> lineOrigins(const PageGeometry& page, const Item& item, double y);

// True when some ink of the item's lines falls outside its inkClip; the same
// wherever pagination places the item in the band.
bool cutsInk(const PageGeometry& page, const Item& item);

}  // namespace quorvel::pdf
