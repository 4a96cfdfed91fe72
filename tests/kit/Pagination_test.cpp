// Page breaking on hand-made item lists (no drawing): each case is checked
// against a dump of the plan, one "page kind y" line per placed item.
#include <gtest/gtest.h>

#include <sstream>

#include "transcript/Pagination.h"
#include "transcript/drawing/RecordingCanvas.h"

namespace quorvel {
namespace {

using pdf::Item;
using pdf::ItemKind;

// Letter paper: the band runs from 82 to 703 (621 points).
const pdf::PageGeometry kLetter(ExportOptions::PaperSize::letter);

// Attached as the continuation of text-like items, so those kinds carry a block of lines that a
// break can carry onto the next page.
std::vector<pdf::Line> continuedLines() {
  pdf::Line line;
  line.ascent = 7;
  line.descent = 2;  // block height 11
  return {line};
}

// Every item defaults to message id 1, so consecutive items in a case belong to one message unless
// an id is given; only bubbleText, note and bubbleImage get a continuation block.
Item item(ItemKind::Case kind, double height, double spaceAfter, bool keepWithNext = false,
          std::optional<std::int64_t> id = 1) {
  Item made;
  made.kind.kind = kind;
  made.height = height;
  made.spaceAfter = spaceAfter;
  made.keepWithNext = keepWithNext;
  made.messageID = id;
  if (kind == ItemKind::bubbleText || kind == ItemKind::note || kind == ItemKind::bubbleImage) {
    made.continuation = continuedLines();
  }
  return made;
}

Item dayHeader() { return item(ItemKind::dayHeader, 23, 4, true, std::nullopt); }
Item sender(std::int64_t id = 1) { return item(ItemKind::senderLine, 11, 7, true, id); }
Item filler(double height) { return item(ItemKind::event, height, 0, false, 99); }

// Writes one "page kind y" line per placed item, so a page with nothing on it adds no text to the
// dump.
std::string dump(const std::vector<std::vector<pdf::Placed>>& pages) {
  std::ostringstream out;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (const auto& placed : pages[p]) {
      out << p << " " << placed.item.kind.name() << " " << pdf::formatNumber(placed.y) << "\n";
    }
  }
  return out.str();
}

// Even with nothing to place, the plan holds one page.
TEST(PaginationTest, NoItemsGiveOneEmptyPage) {
  const auto pages = pdf::paginate(kLetter, {});
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].empty());
}

// Worked example for the first case: the filler sits at 82, the sender line at 82 + 580 = 662, and
// the first bubble at 662 + 11 + 7 = 680, ending at 695. The second bubble would end at 710, past
// 703, so page 1 restarts with a sender line at 82 and bubbles at 100 and 115. The exact-bottom
// case gives 82 + 606 + 15 = 703, which fits because spaceAfter is not charged against the bottom.
TEST(PaginationTest, PlansPageBreaks) {
  struct Case {
    const char* name;
    std::vector<Item> items;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"text lines overflow: the next page repeats the sender line, then the rest of the bubble",
       {filler(580), sender(), item(ItemKind::bubbleText, 15, 0), item(ItemKind::bubbleText, 15, 0),
        item(ItemKind::bubbleText, 15, 13)},
       "0 event 82\n0 senderLine 662\n0 bubbleText 680\n1 senderLine 82\n1 bubbleText 100\n1 bubbleText 115\n"},
      {"a break just before the note: continued sender line 2 points above it",
       {filler(580), sender(), item(ItemKind::bubbleText, 15, 7), item(ItemKind::note, 20, 8)},
       "0 event 82\n0 senderLine 662\n0 bubbleText 680\n1 senderLine 82\n1 note 95\n"},
      {"a break before a day header: no repeated sender line",
       {filler(600), dayHeader(), sender(), item(ItemKind::bubbleText, 15, 13)},
       "0 event 82\n1 dayHeader 82\n1 senderLine 109\n1 bubbleText 127\n"},
      {"an item ending exactly on the bottom stays",
       {filler(606), item(ItemKind::event, 15, 8)},
       "0 event 82\n0 event 688\n"},
      {"one point more moves it", {filler(607), item(ItemKind::event, 15, 8)}, "0 event 82\n1 event 82\n"},
      {"a day header with a one-line message moves as a group",
       {filler(570), dayHeader(), sender(), item(ItemKind::bubbleText, 15, 13)},
       "0 event 82\n1 dayHeader 82\n1 senderLine 109\n1 bubbleText 127\n"},
      {"an item taller than the band stands alone at the top of a fresh page",
       {filler(100), item(ItemKind::event, 900, 8), filler(10)},
       "0 event 82\n1 event 82\n2 event 82\n"},
      {"a group too tall for any page only has to start on the page",
       {filler(100), sender(), item(ItemKind::note, 900, 8)},
       "0 event 82\n0 senderLine 182\n0 note 200\n"},
  };
  // The case name is streamed into the failure message, so a mismatch says which scenario broke
  // while the remaining cases still run.
  for (const Case& c : cases) {
    EXPECT_EQ(dump(pdf::paginate(kLetter, c.items)), c.expected) << c.name;
  }
}

// The filler ends at 692, and a 15-point bubble would end at 707, so the bubble moves. The new
// page opens with a generated sender line that takes the bubble's id, direction and width, but no
// continuation of its own. The bubble then lands at 82 + 11 + 7.
TEST(PaginationTest, ContinuedSenderLineCopiesTheMessage) {
  Item first = item(ItemKind::bubbleText, 15, 13, false, 7);
  first.isFromMe = true;
  first.bubbleWidth = 120;
  const auto pages = pdf::paginate(kLetter, {filler(610), first});
  ASSERT_EQ(pages.size(), 2u);
  const Item& continued = pages[1][0].item;
  EXPECT_EQ(continued.kind.kind, ItemKind::senderLine);
  EXPECT_EQ(continued.messageID, 7);
  EXPECT_TRUE(continued.isFromMe);
  EXPECT_EQ(continued.bubbleWidth, 120);
  EXPECT_EQ(continued.spaceAfter, 7);
  EXPECT_FALSE(continued.continuation);
  EXPECT_EQ(pages[1][1].y, 82 + 11 + 7);
}

// The A4 check sits on the exact edge: 82 + 600 + 70.89 = 752.89 fits, and 70.9 overshoots by a
// hundredth of a point.
TEST(PaginationTest, A4HasItsOwnBottom) {
  const pdf::PageGeometry a4(ExportOptions::PaperSize::a4);
  // 752.89 − 82 = 670.89 points of band.
  EXPECT_EQ(pdf::paginate(a4, {filler(600), item(ItemKind::event, 70.89, 0)}).size(), 1u);
  EXPECT_EQ(pdf::paginate(a4, {filler(600), item(ItemKind::event, 70.9, 0)}).size(), 2u);
}

}  // namespace
}  // namespace quorvel
