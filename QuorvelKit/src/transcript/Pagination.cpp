/*
 * Lays out transcript items on pages. paginate reduces each Item to its compact ItemFacts with
 * factsOf, and planPages walks those facts once, keeping keepWithNext runs together and opening a
 * page where a run does not fit. itemTops then recomputes each item's top from a plan with the
 * same additions, so positions need not be stored. paginate finally copies the items onto their
 * pages and puts a "(continued)" sender line first wherever a plan says so.
 */
#include "transcript/Pagination.h"

#include <stdexcept>
#include <string>

namespace quorvel::pdf {

namespace {

// The gap under a "(continued)" line: 2 points above a note, kBubblePadY + 2 above a bubble part.
double continuedSpaceAfter(ItemKind::Case firstKind) { return firstKind == ItemKind::note ? 2 : kBubblePadY + 2; }

}  // namespace

ItemFacts factsOf(const Item& item) {
  ItemFacts facts;
  facts.height = item.height;
  facts.spaceAfter = static_cast<float>(item.spaceAfter);
  // The float must round-trip exactly, or planPages and itemTops would add different gaps: 8
  // passes, 0.1 throws.
  if (facts.spaceAfter != item.spaceAfter) {
    throw std::logic_error("the gap after an item is " + std::to_string(item.spaceAfter) +
                           ", which the page plan cannot hold");
  }
  facts.kind = item.kind.kind;
  // A day header keeps its day; any other item keeps its continuation height, when it has one.
  if (facts.kind == ItemKind::dayHeader) {
    facts.dayOrContinuation = item.day;
  } else if (item.continuation) {
    facts.dayOrContinuation = blockHeight(*item.continuation);
  }
  facts.messageID = item.messageID;
  facts.keepWithNext = item.keepWithNext;
  return facts;
}

std::vector<PagePlan> planPages(const PageGeometry& geometry, const std::vector<ItemFacts>& items) {
  const double top = PageGeometry::bandTop();
  const double bottom = geometry.bandBottom();
  const double usable = bottom - top;

  std::vector<PagePlan> pages(1);
  double y = top;
  std::size_t i = 0;
  while (i < items.size()) {
    // The group: item i and every following item while its predecessor keeps with next.
    std::size_t end = i + 1;
    while (end < items.size() && items[end - 1].keepWithNext) ++end;
    // Heights plus the gaps between the group's items, not after the last: heights 20 and 30 with
    // gap 4 give 54.
    double groupHeight = 0;
    for (std::size_t k = i; k < end; ++k) {
      groupHeight += items[k].height;
      if (k + 1 < end) groupHeight += items[k].spaceAfter;
    }
    // A group taller than a whole page needs room only for its first item, so it may run over a
    // break.
    const double need = groupHeight <= usable ? groupHeight : items[i].height;

    const PagePlan& current = pages.back();
    // A page still empty (not even a "(continued)" line) is never left behind, so an oversized
    // first item stays on it.
    if (y + need > bottom && (current.continued || current.count > 0)) {
      PagePlan& page = pages.emplace_back();
      page.first = i;
      y = top;
      const ItemFacts& first = items[i];
      if (const PackedOptional<double> continuation = first.continuationHeight()) {
        page.continued = true;
        // Items on a continued page start below the "(continued)" line and its gap.
        y = top + *continuation + continuedSpaceAfter(first.kind);
      }
    }
    PagePlan& page = pages.back();
    if (page.count == 0) page.top = y;
    // As itemTops adds them up again.
    for (std::size_t k = i; k < end; ++k) y += items[k].height + items[k].spaceAfter;
    page.count += end - i;
    i = end;
  }
  return pages;
}

std::vector<double> itemTops(const PagePlan& page, const std::vector<ItemFacts>& items) {
  std::vector<double> tops;
  tops.reserve(page.count);
  double y = page.top;
  for (std::size_t k = page.first; k < page.first + page.count; ++k) {
    tops.push_back(y);
    y += items[k].height + items[k].spaceAfter;
  }
  return tops;
}

// Copies the sender fields of `first`, keeps it with the next item, and pins it at the band top.
Placed continuedLine(const Item& first) {
  Item continued;
  continued.kind.kind = ItemKind::senderLine;
  if (first.continuation) continued.kind.lines = *first.continuation;
  continued.height = blockHeight(continued.kind.lines);
  continued.keepWithNext = true;
  continued.messageID = first.messageID;
  continued.isFromMe = first.isFromMe;
  continued.bubbleWidth = first.bubbleWidth;
  continued.spaceAfter = continuedSpaceAfter(first.kind.kind);
  return Placed{std::move(continued), PageGeometry::bandTop()};
}

std::vector<std::vector<Placed>> paginate(const PageGeometry& geometry, const std::vector<Item>& items) {
  std::vector<ItemFacts> facts;
  facts.reserve(items.size());
  for (const Item& item : items) facts.push_back(factsOf(item));
  std::vector<std::vector<Placed>> pages;
  for (const PagePlan& plan : planPages(geometry, facts)) {
    std::vector<Placed>& page = pages.emplace_back();
    if (plan.continued) page.push_back(continuedLine(items[plan.first]));
    const std::vector<double> tops = itemTops(plan, facts);
    for (std::size_t k = 0; k < plan.count; ++k) page.push_back(Placed{items[plan.first + k], tops[k]});
  }
  return pages;
}

}  // namespace quorvel::pdf
