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

TEST(TextLinesTest, EveryLineBreakCharacterStartsOneNewLine) {
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\n", {"a"}},  // no empty line after a final break
      {"Exhibit 4\r\n", {"Exhibit 4"}},
      {"\n\n\n", {"", "", ""}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\vb", {"a", "b"}},
      {"a\fb", {"a", "b"}},
      {"a\u0085b", {"a", "b"}},
      {"a\u2028b", {"a\u2028", "b"}},  // pango keeps this separator on its line
      {"a\u2029b", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> texts;
    for (const Line& line : typesetLines(styled(c.text), 300)) texts.push_back(line.text());
    EXPECT_EQ(texts, c.lines);
  }
}

TEST(TextLinesTest, SingleLineShowsLineBreaksAsOneBlank) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Smith\nJones", "Smith Jones"},
      {"Smith\r\n\r\nJones", "Smith Jones"},
      {"\nCase v. Other\r\n", "Case v. Other"},
      {"a\u2028b\vc", "a b c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(typesetSingleLine(styled(c.text), 300).text(), c.shown) << c.text;
  }
  EXPECT_EQ(typesetSingleLine(styled("Case\n"), 300).width, typesetSingleLine(styled("Case"), 300).width);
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
  // More than 100,000 points of lines: nothing is dropped from the end.
  auto tall = typesetLines(styled(std::string(10000, '\n') + "end"), 342.72);
  ASSERT_EQ(tall.size(), 10001u);
  EXPECT_GT(blockHeight(tall), 100000);
  EXPECT_EQ(tall.back().text(), "end");
}

}  // namespace
}  // namespace quorvel::pdf
