// Distributing the transcript items over pages (the cover is not among them):
// groups held together by keepWithNext, a "(continued)" sender line where a
// message runs over a break.
#pragma once

#include <optional>
#include <vector>

#include "transcript/PDFLayout.h"
#include "transcript/PageGeometry.h"

namespace quorvel::pdf {

// Which items stand on one page and where. The items of a page are always
// consecutive, so a plan is small; the render driver draws from it and moves
// each page's items out as it goes, so that a long transcript's items exist
// only once.
struct PagePlan {
  std::optional<Placed> continued;  // at the top, before the items
  std::size_t first = 0;            // items [first, first + ys.size())
  std::vector<double> ys;           // top of each of those items
};

// Always at least one page.
std::vector<PagePlan> planPages(const PageGeometry& page, const std::vector<Item>& items);

// The same pages with copies of their items placed on them.
std::vector<std::vector<Placed>> paginate(const PageGeometry& page, const std::vector<Item>& items);

}  // namespace quorvel::pdf
