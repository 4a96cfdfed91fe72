// The band of a transcript page that items are placed in: from under the page
// header to above the footer, less room for the lower inset of a bubble.
#pragma once

#include "QuorvelKit/PDFExporter.h"

namespace quorvel::pdf {

inline double bandTop() { return PDFExporter::margin + PDFExporter::headerHeight + 6; }

inline double bandBottom(const PDFExporter& exporter) {
  return exporter.pageHeight() - PDFExporter::margin - PDFExporter::footerHeight - PDFExporter::bubblePadY - 4;
}

}  // namespace quorvel::pdf
