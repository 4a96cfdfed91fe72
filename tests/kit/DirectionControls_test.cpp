// The direction controls of outside text: how deep their nesting may go
// before they are dropped, and what closes those a text leaves open.
#include <gtest/gtest.h>

#include <string>

#include "QuorvelKit/DirectionControls.h"

namespace quorvel {
namespace {

// Direction controls spelled by name, so that the cases can be read.
const std::string LRE = "\u202A", RLE = "\u202B", PDF = "\u202C", LRO = "\u202D", RLO = "\u202E";
const std::string LRI = "\u2066", RLI = "\u2067", FSI = "\u2068", PDI = "\u2069";

std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(DirectionControlsTest, NestingDeeperThanSixteenLevelsIsDropped) {
  const struct {
    std::string name;
    std::string text;
    std::string kept;
    std::size_t dropped;
  } cases[] = {
      {"no controls", "plain \xFF text", "plain \xFF text", 0},
      {"balanced", "a" + RLO + "b" + PDF + LRI + "c" + PDI, "a" + RLO + "b" + PDF + LRI + "c" + PDI, 0},
      {"sixteen open", repeated(RLE, 16) + "x", repeated(RLE, 16) + "x", 0},
      {"seventeen open", repeated(FSI, 17) + "x", repeated(FSI, 16) + "x", 1},
      // The closer of a dropped level goes with it; the next closes a kept one.
      {"closers of dropped levels", repeated(LRO, 16) + RLI + "x" + PDI + PDF, repeated(LRO, 16) + "x" + PDF, 2},
      {"unmatched closers", PDF + "a" + PDI + LRI + "b" + PDI + PDI, "a" + LRI + "b" + PDI, 3},
      // A PDF closes the innermost level, whatever opened it.
      {"any closer closes the innermost", FSI + PDF + PDI, FSI + PDF, 1},
      // Forty times the seven controls of the hostile message: four groups and
      // the start of two more fit, the rest opens deeper or closes those.
      {"the hostile message", repeated(RLO + LRO + LRI + RLI + FSI + PDI + PDF, 40),
       repeated(RLO + LRO + LRI + RLI + FSI + PDI + PDF, 4) + RLO + LRO + LRI + RLI + PDF + RLO, 246},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = DirectionControls::bounded(c.text);
    EXPECT_EQ(result.text, c.kept);
    EXPECT_EQ(result.dropped, c.dropped);
  }
  EXPECT_EQ(DirectionControls::bounded(repeated(RLO, 5), 3).text, repeated(RLO, 3));
}

TEST(DirectionControlsTest, ClosingOpenPairsAsTheBidirectionalAlgorithmDoes) {
  const struct {
    std::string name;
    std::string text;
    std::string closers;
  } cases[] = {
      {"nothing open", "a" + RLO + "b" + PDF, ""},
      {"override", "Dana " + RLO, PDF},
      {"innermost first", RLE + "a" + FSI + "b" + LRO, PDF + PDI + PDF},
      // A PDF cannot close an isolate; a PDI closes the embeddings inside its isolate.
      {"PDF inside an isolate", RLI + PDF, PDI},
      {"PDI through embeddings", RLI + RLE + LRO + PDI, ""},
      {"unmatched PDI", RLE + PDI, PDF},
      // A new paragraph starts with nothing open.
      {"paragraph end", RLO + "a\n" + LRI + "b", PDI},
      {"paragraph separator", RLO + "a\u2029b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DirectionControls::closingOpen(c.text), c.text + c.closers);
  }
}

TEST(DirectionControlsTest, IsolatesCloseWhatTheirTextLeavesOpen) {
  const struct {
    std::string name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain name", "Dana", FSI + "Dana" + PDI},
      {"empty", "", ""},
      {"open override", "Dana " + RLO, FSI + "Dana " + RLO + PDF + PDI},
      {"file name", "photo" + RLO + "gnp.exe", FSI + "photo" + RLO + "gnp.exe" + PDF + PDI},
      // Closers that would close the isolate itself, or something around it, go.
      {"stray closers", PDI + "a" + PDF + RLE + "b" + PDI, FSI + "a" + RLE + "b" + PDF + PDI},
      {"balanced", LRI + "a" + PDI + RLO + "b" + PDF, FSI + LRI + "a" + PDI + RLO + "b" + PDF + PDI},
      // The isolate is one of the sixteen levels.
      {"deep", repeated(RLO, 20), FSI + repeated(RLO, 15) + repeated(PDF, 15) + PDI},
      {"paragraphs", "one" + RLO + "\r\ntwo\n", FSI + "one" + RLO + PDF + PDI + "\r\n" + FSI + "two" + PDI + "\n"},
      {"ill-formed", "a\xFF", FSI + "a\uFFFD" + PDI},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DirectionControls::isolated(c.text), c.shown);
  }
  EXPECT_EQ(marked("Dana " + RLO, NameMarking::isolated), FSI + "Dana " + RLO + PDF + PDI);
  EXPECT_EQ(marked("Dana " + RLO + "\xFF", NameMarking::plain), "Dana " + RLO + "\uFFFD");
}

}  // namespace
}  // namespace quorvel
