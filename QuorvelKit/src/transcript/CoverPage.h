// The first page: title, case and exhibit, and the table of facts that says
// what was exported, from where, by whom, and how to read it.
#pragma once

#include "QuorvelKit/PDFExporter.h"
#include "transcript/drawing/Canvas.h"

namespace quorvel::pdf {

// What the cover counts that only the finished layout knows.
struct CoverCounts {
  int pageCount = 0;  // pages of the whole document, the cover included
  int imageCount = 0;
  int videoCount = 0;
};

// Draws the cover on `canvas`. Reads the exporter's clock once for the
// "Prepared with" row. Rows that would cross the bottom of the page's band
// are left out.
void drawCover(Canvas& canvas, const PDFExporter& exporter, const CoverCounts& counts);

}  // namespace quorvel::pdf
