// Text measuring with the pango engine: wrapping, trailing blanks, cutting to
// one line, and texts that have tripped text engines before.
#include <gtest/gtest.h>

#include "transcript/surface/TextEngine.h"

namespace quorvel::pdf {
namespace {

StyledText styled(std::string text, double size = 10.5, FontFace face = FontFace::regular) {
  return StyledText{std::move(text), TextStyle{face, size, Color::gray(0.08), TextAlignment::left}};
}

TEST(TextLinesTest, EmptyTextHasNoLinesAndBreaksStartNewLines) {
  EXPECT_TRUE(typesetLines(styled(""), 300).empty());
  auto lines = typesetLines(styled("first\nsecond"), 300);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text(), "second");
  EXPECT_GT(lines[0].ascent, 0);
  EXPECT_GT(lines[0].descent, 0);
}

TEST(TextLinesTest, WrapsAtWordsWithinTheWidth) {
  auto lines = typesetLines(styled("The quick brown fox jumps over the lazy dog again and again"), 120);
  ASSERT_GT(lines.size(), 2u);
  std::string joined;
  for (const Line& line : lines) {
    EXPECT_LE(line.width, 120.0);
    joined += line.text();
  }
  EXPECT_EQ(joined, "The quick brown fox jumps over the lazy dog again and again");
  EXPECT_EQ(lines[0].text().back(), ' ');
}

TEST(TextLinesTest, TrailingBlanksCountOnlyInSingleLine) {
  auto plain = typesetLines(styled("word"), 300);
  auto blanks = typesetLines(styled("word   "), 300);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(blanks.size(), 1u);
  EXPECT_NEAR(blanks[0].width, plain[0].width, 0.01);
  Line single = typesetSingleLine(styled("word   "), 300);
  EXPECT_GT(single.width, plain[0].width + 5);
}

TEST(TextLinesTest, HelveticaIsAMetricCompatibleFace) {
  // "Helvetica" 10 at 1000 units per em: "H" 722, "e" 556, "l" 222, "o" 556.
  Line line = typesetSingleLine(styled("Hello", 10), 300);
  EXPECT_NEAR(line.width, (722 + 556 + 222 + 222 + 556) / 100.0, 0.05);
  Line bold = typesetSingleLine(styled("Hello", 10, FontFace::bold), 300);
  EXPECT_GT(bold.width, line.width);
}

TEST(TextLinesTest, SingleLineCutsWithEllipsisWithinTheWidth) {
  Line whole = typesetSingleLine(styled("Short"), 300);
  EXPECT_EQ(whole.text(), "Short");
  Line cut = typesetSingleLine(styled("A conversation title that is far too long for its place"), 100);
  EXPECT_LE(cut.width, 100.0);
  EXPECT_NE(cut.text(), "A conversation title that is far too long for its place");
  // Narrower than the "…" itself: the whole line stays.
  Line tiny = typesetSingleLine(styled("Title"), 1);
  EXPECT_GT(tiny.width, 1.0);
}

TEST(TextLinesTest, HardTextsLayOutWithoutTrouble) {
  const std::vector<std::string> texts = {
      std::string(100000, 'x'),                        // one word far wider than any line
      "שלום עולם, مرحبا بالعالم and English mixed",   // right-to-left and mixed scripts
      "Emoji 👍🏽 👨‍👩‍👧 🇺🇸 and CJK 漢字かなカナ 한국어",
      "\n\n\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    auto lines = typesetLines(styled(text), 342.72);
    ASSERT_FALSE(lines.empty());
    for (const Line& line : lines) {
      EXPECT_LE(line.width, 342.72 + 0.01);
      EXPECT_GE(line.width, 0);
    }
  }
}

}  // namespace
}  // namespace quorvel::pdf
