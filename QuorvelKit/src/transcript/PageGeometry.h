// Where things stand on a transcript page: the fixed measures of the layout
// and the page size of the export's paper, in PDF points with y growing down.
#pragma once

#include "QuorvelKit/ExportOptions.h"

namespace quorvel::pdf {

inline constexpr double kMargin = 54;         // page margin on all four sides
inline constexpr double kHeaderHeight = 22;   // reserved under the top margin for the page header
inline constexpr double kFooterHeight = 26;   // reserved above the bottom margin for the page footer
inline constexpr double kBubblePadX = 8;      // horizontal inset of bubble contents
inline constexpr double kBubblePadY = 5;      // vertical inset of bubble contents
inline constexpr double kMaxImageSide = 200;  // longest side of an embedded picture

struct PageGeometry {
  double width = 0;
  double height = 0;

  explicit PageGeometry(ExportOptions::PaperSize paper) : width(pageWidth(paper)), height(pageHeight(paper)) {}

  // The width between the left and right margins.
  double textWidth() const { return width - 2 * kMargin; }

  // The band of a transcript page that items are placed in: from under the
  // page header to above the footer, less room for the lower inset of a
  // bubble.
  static constexpr double bandTop() { return kMargin + kHeaderHeight + 6; }
  double bandBottom() const { return height - kMargin - kFooterHeight - kBubblePadY - 4; }

  // The rules under the page header and over the footer: the page's chrome
  // lies beyond them, and no item's ink crosses them.
  static constexpr double headerRule() { return kMargin + 14; }
  double footerRule() const { return height - kMargin - 18; }
};

}  // namespace quorvel::pdf
