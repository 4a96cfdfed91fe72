// The page plan behind paginate(): which items stand on each page, where, and
// the "(continued)" sender line a page may begin with. The items of a page are
// always consecutive, so a plan is small; the render driver draws from it and
// moves each page's items out as it goes, so that a long transcript's items
// exist only once.
#pragma once

#include <optional>
#include <vector>

#include "QuorvelKit/PDFExporter.h"

namespace quorvel::pdf {

struct PagePlan {
  std::optional<PDFExporter::Placed> continued;  // at the top, before the items
  std::size_t first = 0;                         // items [first, first + ys.size())
  std::vector<double> ys;                        // top of each of those items
};

// Always at least one page; the same pages as `exporter.paginate(items)`.
std::vector<PagePlan> planPages(const PDFExporter& exporter, const std::vector<PDFExporter::Item>& items);

}  // namespace quorvel::pdf
