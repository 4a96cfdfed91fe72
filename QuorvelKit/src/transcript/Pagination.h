// Distributing the transcript items over pages (the cover is not among them):
// groups held together by keepWithNext, a "(continued)" sender line where a
// message runs over a break.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "transcript/PDFLayout.h"
#include "transcript/PageGeometry.h"

namespace quorvel::pdf {

// An optional number in the room of the number alone: a value no item has
// (NaN, the lowest integer) stands for none. A std::optional of a number
// takes twice its room, and a long transcript keeps hundreds of thousands of
// these facts.
template <typename T>
class PackedOptional {
 public:
  PackedOptional() = default;
  PackedOptional(T value) : value_(value) {}
  PackedOptional(std::optional<T> value) : value_(value ? *value : none()) {}

  explicit operator bool() const { return !isNone(value_); }
  T operator*() const { return value_; }
  bool operator==(const PackedOptional& other) const {
    return isNone(value_) ? isNone(other.value_) : !isNone(other.value_) && value_ == other.value_;
  }

 private:
  static constexpr T none() {
    if constexpr (std::is_floating_point_v<T>) {
      return std::numeric_limits<T>::quiet_NaN();
    } else {
      return std::numeric_limits<T>::min();
    }
  }
  static bool isNone(T value) {
    if constexpr (std::is_floating_point_v<T>) {
      return std::isnan(value);
    } else {
      return value == none();
    }
  }

  T value_ = none();
};

// What pagination, the page index and the bookmarks need of one item, without
// its typeset lines or picture: a few words, so that the facts of a whole
// transcript can be kept while its items are made and dropped a page at a time.
struct ItemFacts {
  double height = 0;
  // A day header's day; for any other item, the block height of its
  // "(continued)" sender lines, when it has them. No item has both.
  PackedOptional<double> dayOrContinuation;
  PackedOptional<std::int64_t> messageID;
  // The gaps after items are a few whole points, which a float holds exactly
  // (factsOf checks it).
  float spaceAfter = 0;
  ItemKind::Case kind = ItemKind::dayHeader;
  bool keepWithNext = false;

  PackedOptional<double> day() const {
    return kind == ItemKind::dayHeader ? dayOrContinuation : PackedOptional<double>();
  }
  PackedOptional<double> continuationHeight() const {
    return kind == ItemKind::dayHeader ? PackedOptional<double>() : dayOrContinuation;
  }

  bool operator==(const ItemFacts&) const = default;
};
static_assert(sizeof(ItemFacts) <= 32, "the facts of every item are held for the whole rendering");

// The facts of `item`.
ItemFacts factsOf(const Item& item);

// Which items stand on one page and where. The items of a page are always
// consecutive, so a plan is small; the render driver makes a run of pages'
// items when it draws them.
struct PagePlan {
  bool continued = false;  // a "(continued)" sender line at the top (continuedLine), before the items
  std::size_t first = 0;   // items [first, first + count)
  std::size_t count = 0;
  double top = 0;  // of the first of them; each next one follows its predecessor's height and gap
};

// The top of each item of `page`, planned from `items`: the same numbers the
// planning reached, to the last bit.
std::vector<double> itemTops(const PagePlan& page, const std::vector<ItemFacts>& items);

// Always at least one page.
std::vector<PagePlan> planPages(const PageGeometry& page, const std::vector<ItemFacts>& items);

// The "(continued)" sender line at the top of a page that begins with
// `first`, an item with a continuation.
Placed continuedLine(const Item& first);

// The same pages with copies of their items placed on them.
std::vector<std::vector<Placed>> paginate(const PageGeometry& page, const std::vector<Item>& items);

}  // namespace quorvel::pdf
