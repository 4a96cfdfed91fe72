// The footer of every page (exhibit label, page number, Bates number) and the
// header of the transcript pages (conversation title, case title).
#pragma once

#include <string_view>

#include "QuorvelKit/ExportOptions.h"
#include "transcript/drawing/Canvas.h"

namespace quorvel::pdf {

// Draws the header with `title` (as laid out, its names already marked) when
// `showHeader`, then the footer of page `pageIndex` (0 is the cover) of
// `pageCount`. The renderer draws this first on every page. The exhibit label, the Bates number and the case title are
// each laid out as an isolate.
void drawChrome(Canvas& canvas, const ExportOptions& options, std::string_view title, int pageIndex, int pageCount,
                bool showHeader);

}  // namespace quorvel::pdf
