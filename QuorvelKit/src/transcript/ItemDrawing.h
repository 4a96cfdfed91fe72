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

// The structure role an item is tagged with: "H2" for a day header, "Lbl" for
// a sender line, "P" for bubble text, notes and events, "Figure" for a photo;
// null for what is left untagged (the video placeholder).
const char* structureRole(ItemKind::Case kind);

// Where a page stands in the document, for its structure tags.
struct PagePlace {
  bool first = false;
  bool last = false;
  bool dayOpen = false;  // a day's Sect is open from the page before
};

// Draws the page's items (drawItem), each inside its structure role (the
// lines of one bubble's text on the page inside one P), one "Sect" per day
// around them, which a day header begins, and one "Document" around all
// days, which the first page begins and the last ends. A day running over
// pages is one Sect, open past the page's end. The page chrome, drawn before
// the items, is inside no paragraph, heading, label or figure, whose content
// alone is marked. Returns whether a day is open at the end of the page.
// Throws what Canvas::beginTag throws.
bool drawTaggedItems(Canvas& canvas, const PageGeometry& page, const std::vector<Placed>& placed, PagePlace place);

}  // namespace quorvel::pdf
