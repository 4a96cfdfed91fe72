// Text measuring with the pango engine: wrapping, trailing blanks, cutting to
// one line, and texts that have tripped text engines before.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <thread>

#include "QuorvelKit/DirectionControls.h"
#include "ShellCommands.h"
#include "TempDir.h"
#include "transcript/drawing/TextEngine.h"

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

TEST(TextLinesTest, WordsBrokenBetweenCharactersGetNoHyphen) {
  const std::string link = "https://example.com/averyveryverylongpathwithoutanybreaks/andmore/evenlongerthanthat";
  auto lines = typesetLines(styled(link), 90);
  ASSERT_GT(lines.size(), 2u);
  std::string joined;
  for (const Line& line : lines) {
    joined += line.text();
    // Drawn alone, the line's characters take its whole width: nothing was added.
    EXPECT_NEAR(line.width, typesetSingleLine(styled(line.text()), 1000).width, 0.01) << line.text();
  }
  EXPECT_EQ(joined, link);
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

// A line cut inside an embedding or an isolate closes it before the "…", so
// that the "…" stands at the end of the line, not inside what was cut.
TEST(TextLinesTest, SingleLineClosesWhatItCutsBeforeTheEllipsis) {
  const std::string cases[] = {"Dana \u202E and a tail far too long for the place",
                               "\u2068Dana \u202B and a tail\u202C far too long for the place\u2069"};
  for (const std::string& text : cases) {
    const std::string shown = typesetSingleLine(styled(text), 70).text();
    ASSERT_TRUE(shown.ends_with("\u2026")) << shown;
    const std::string head = shown.substr(0, shown.size() - 3);
    EXPECT_LT(head.size(), text.size());
    EXPECT_EQ(DirectionControls::closingOpen(head), head) << shown;  // nothing left open before the "…"
  }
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
      std::string(100000, 'x'),                      // one word far wider than any line
      "שלום עולם, مرحبا بالعالم and English mixed",  // right-to-left and mixed scripts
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

// The lines of a direct pango layout of the whole text, for comparison.
std::vector<std::string> pangoLineTexts(const std::string& text, double width) {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_from_string("Helvetica");
  pango_font_description_set_absolute_size(font, 10.5 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  std::vector<std::string> lines;
  for (GSList* entry = pango_layout_get_lines_readonly(layout); entry; entry = entry->next) {
    auto* line = static_cast<PangoLayoutLine*>(entry->data);
    lines.emplace_back(text, static_cast<std::size_t>(line->start_index), static_cast<std::size_t>(line->length));
  }
  // The empty line pango opens after a final line break is no line of a text frame.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  pango_font_description_free(font);
  g_object_unref(layout);
  g_object_unref(context);
  return lines;
}

// Long texts are laid out a window at a time; the lines must be those of the
// whole text, wherever a window ends (inside a word, at a CR LF, in a
// character of several bytes).
TEST(TextLinesTest, LongTextsBreakAsOneLayoutWould) {
  std::string prose;
  const char* words[] = {"exhibit ",
                         "a ",
                         "conversation\r\n",
                         "délibération ",
                         "of ",
                         "supercalifragilistic ",
                         "漢字 ",
                         "—\n",
                         "https://example.com/a/very/long/path/without/breaks ",
                         "x ",
                         "ok\r\n"};
  for (unsigned i = 0; prose.size() < 30000; i = i * 7 + 3) prose += words[i % std::size(words)];
  std::string shortLines;  // lines of 1 to 7 letters, each ended by CR LF
  for (int i = 0; shortLines.size() < 40000; ++i) shortLines += std::string(1 + (i * 5) % 7, 'o') + "\r\n";
  for (const std::string& text : {prose, shortLines}) {
    std::vector<std::string> texts;
    for (const Line& line : typesetLines(styled(text), 233.05)) texts.push_back(line.text());
    EXPECT_EQ(texts, pangoLineTexts(text, 233.05));
  }
}

// A paragraph over about 256 KB is left unwrapped by pango itself, and one
// unbroken word costs time with the square of its length: neither may lose
// text or stall an export.
TEST(TextLinesTest, VeryLongParagraphsKeepEveryCharacter) {
  const std::string cases[] = {std::string(300000, 'x'), [] {
                                 std::string words;
                                 while (words.size() < 300000) words += "word ";
                                 return words;
                               }()};
  for (const std::string& text : cases) {
    const auto lines = typesetLines(styled(text), 233.05);
    std::string joined;
    for (const Line& line : lines) {
      EXPECT_LE(line.width, 233.05 + 0.01);
      joined += line.text();
    }
    EXPECT_EQ(joined, text);
    EXPECT_GT(lines.size(), 1000u);
  }
  // One letter under many combining marks: laid out in wider windows, and cut
  // into lines beyond a length, but no mark is lost.
  std::string marks = "a";
  for (int i = 0; i < 10000; ++i) marks += "\u0301";
  const auto lines = typesetLines(styled(marks + " b"), 233.05);
  std::string joined;
  for (const Line& line : lines) joined += line.text();
  EXPECT_EQ(joined, marks + " b");
}

// Direction controls nested deeper than sixteen levels crashed the
// bidirectional layout (a use-after-free in fribidi): they are not laid out,
// whichever way a text is typeset, and the rest of the text is kept.
TEST(TextLinesTest, DeepDirectionNestingIsNotLaidOut) {
  std::string hostile;
  for (int i = 0; i < 40; ++i) hostile += "\u202E\u202D\u2066\u2067\u2068\u2069\u202C";
  for (const std::string& text : {hostile, "Before " + hostile + " after", hostile + "\n" + hostile}) {
    SCOPED_TRACE(text.size());
    const std::string laidOut = DirectionControls::bounded(text).text;
    std::string typeset, measured;
    for (const Line& line : typesetLines(styled(text), 233.05)) typeset += line.text();
    for (const Line& line : measuredLines(styled(text), 233.05)) measured += line.text();
    std::string withoutBreaks = laidOut;
    std::erase(withoutBreaks, '\n');
    EXPECT_EQ(typeset, withoutBreaks);
    EXPECT_EQ(measured, withoutBreaks);
    std::string oneLine = laidOut;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    EXPECT_EQ(typesetSingleLine(styled(text), 2000).text(), oneLine);
  }
}

// Message texts come in every script: each must find a font (Nimbus Sans for
// Latin, the Noto families for the rest), never the hex boxes of a missing
// glyph, which would make the message unreadable in the exhibit.
TEST(TextLinesTest, EveryCommonScriptHasAFont) {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoFontDescription* font = pango_font_description_from_string("Helvetica 10.5");
  const char* texts[] = {
      "Caf\u00e9 na\u00efve \u00fcber",
      "\u05e9\u05dc\u05d5\u05dd",
      "\u0645\u0631\u062d\u0628\u0627",
      "\u041f\u0440\u0438\u0432\u0435\u0442",
      "\u0393\u03b5\u03b9\u03ac",
      "\u6f22\u5b57\u304b\u306a\u30ab\u30ca",
      "\u4f60\u597d\u4e16\u754c",
      "\ud55c\uad6d\uc5b4",
      "\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22",
      "\u0939\u093f\u0928\u094d\u0926\u0940",
      "\U0001F44D\U0001F3FD\U0001F602",
  };
  for (const char* text : texts) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text, -1);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << text;
    g_object_unref(layout);
  }
  pango_font_description_free(font);
  g_object_unref(context);
}

// The PDF bytes of one page on which `draw` paints, without the creation date.
std::string pdfOf(const std::function<void(cairo_t*)>& draw) {
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes, 600, 800);
  cairo_t* context = cairo_create(surface);
  draw(context);
  cairo_destroy(context);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  const std::size_t date = bytes.find("/CreationDate (");
  if (date != std::string::npos) bytes.erase(date, bytes.find(')', date) - date);
  return bytes;
}

// A line kept as glyphs draws exactly what pango draws for the layout line it
// came from: same glyphs and positions, pixel for pixel, and the same words
// for a reader (right-to-left and reordered runs carry their logical text
// as one /ActualText, where pango gives each cluster its own). Texts with
// ligatures, right-to-left runs, font fallback, colour emoji, combining marks,
// tabs and a control character (a hex box) cover the ways a line's glyphs are
// kept. (No CJK here: cairo 1.16 leaks a little when it subsets those fonts,
// which the sanitizer build would report.)
TEST(TextLinesTest, LinesDrawExactlyAsTheirLayout) {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_from_string("Helvetica 10.5");
  pango_layout_set_font_description(layout, font);
  pango_layout_set_width(layout, 200 * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(layout,
                        "office affinity fi fl \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd 123, "
                        "\u0645\u0631\u062d\u0628\u0627 then English. Emoji \U0001F44D\U0001F3FD "
                        "\U0001F468\u200D\U0001F469\u200D\U0001F467 e\u0301\u0301 tab\there \u0001 "
                        "\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22 last line of the text",
                        -1);
  std::vector<std::shared_ptr<const GlyphLine>> kept;
  for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next) {
    kept.push_back(
        std::make_shared<const GlyphLine>(layout, static_cast<PangoLayoutLine*>(line->data), Color::gray(0.08)));
  }
  ASSERT_GE(kept.size(), 4u);
  const std::string fromLayout = pdfOf([&](cairo_t* cr) {
    int index = 0;
    for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next, ++index) {
      cairo_set_source_rgba(cr, 0.08, 0.08, 0.08, 1);
      cairo_move_to(cr, 20.3 + index * 0.37, 30.1 + 14.7 * index);
      pango_cairo_show_layout_line(cr, static_cast<PangoLayoutLine*>(line->data));
    }
  });
  // The layout goes before the lines are drawn again: they need nothing of it.
  g_object_unref(layout);
  const std::string fromLines = pdfOf([&](cairo_t* cr) {
    for (std::size_t index = 0; index < kept.size(); ++index) {
      kept[index]->draw(cr, 20.3 + static_cast<double>(index) * 0.37, 30.1 + 14.7 * static_cast<double>(index));
    }
  });
  EXPECT_GT(fromLayout.size(), 1000u);
  if (!testing::haveTools("pdftoppm pdftotext")) GTEST_SKIP() << "pdftoppm or pdftotext is missing";
  testing::TempDir dir;
  const auto pixelsAndWords = [&dir](const std::string& pdf, const std::string& name) {
    std::ofstream(dir / (name + ".pdf"), std::ios::binary) << pdf;
    const std::string file = testing::quoted(dir / (name + ".pdf"));
    return std::pair{testing::runCommand("pdftoppm -r 288 -gray " + file),
                     testing::runCommand("pdftotext -raw " + file + " -")};
  };
  const auto [layoutPixels, layoutWords] = pixelsAndWords(fromLayout, "layout");
  const auto [linePixels, lineWords] = pixelsAndWords(fromLines, "lines");
  EXPECT_GT(layoutPixels.size(), 100'000u);
  EXPECT_TRUE(linePixels == layoutPixels);
  EXPECT_NE(lineWords.find("office affinity fi fl"), std::string::npos) << lineWords;
  EXPECT_NE(lineWords.find("last line of the text"), std::string::npos) << lineWords;
  pango_font_description_free(font);
  g_object_unref(context);
}

// A line measured now and typeset again when drawn draws as a kept line does.
TEST(TextLinesTest, MeasuredLinesDrawAsTypesetLines) {
  const StyledText text = styled("Me  \u00B7  Jan 15, 2024 7:00:00 AM EST  \u00B7  iMessage  \u00B7  (continued)", 7.5);
  const auto typeset = typesetLines(text, 120);
  const auto measured = measuredLines(text, 120);
  ASSERT_EQ(measured.size(), typeset.size());
  ASSERT_GT(typeset.size(), 1u);
  for (std::size_t i = 0; i < typeset.size(); ++i) {
    EXPECT_EQ(measured[i].text(), typeset[i].text());
    EXPECT_EQ(measured[i].width, typeset[i].width);
    EXPECT_EQ(measured[i].ascent, typeset[i].ascent);
    EXPECT_EQ(measured[i].descent, typeset[i].descent);
  }
  auto drawAll = [](const std::vector<Line>& lines) {
    return pdfOf([&lines](cairo_t* cr) {
      for (std::size_t i = 0; i < lines.size(); ++i)
        drawTypesetLine(cr, *lines[i].line, 10, 20 + 10.0 * static_cast<double>(i));
    });
  };
  EXPECT_EQ(drawAll(measured), drawAll(typeset));
  // Measured lines drawn again, out of order, every other one on a thread of
  // its own, draw as kept lines drawn in that order (on the thread that made them).
  auto drawOrder = [](const std::vector<Line>& lines, const std::vector<std::size_t>& order, bool threads) {
    return pdfOf([&](cairo_t* cr) {
      for (std::size_t k = 0; k < order.size(); ++k) {
        const auto draw = [&] { drawTypesetLine(cr, *lines[order[k]].line, 10, 20 + 10.0 * static_cast<double>(k)); };
        if (threads && k % 2 == 1) {
          std::thread(draw).join();
        } else {
          draw();
        }
      }
    });
  };
  const std::vector<std::size_t> order = {1, 0, typeset.size() - 1, 0, 1, 1};
  EXPECT_EQ(drawOrder(measured, order, true), drawOrder(typeset, order, false));
}

// cairo keeps the glyphs of all fonts in one cache of about 16,000 glyphs for
// the whole process. Threads that overfill it at once, meeting in the same
// fonts, must still measure every glyph right: unguarded, they deadlocked
// (here about one run in six), crashed or measured wrong.
TEST(TextLinesTest, LinesMeasuredOnManyThreadsAtOnceEqualThoseMeasuredOnOne) {
  // Ideographs in 80 fonts and sizes: more glyphs than cairo's cache holds.
  std::vector<StyledText> texts;
  for (int k = 0; k < 120; ++k) {
    std::string text;
    for (int i = 0; i < 170; ++i) {
      char buffer[8];
      const auto c = static_cast<gunichar>(0x4E00 + k * 170 + i);
      text.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
    }
    texts.push_back(styled(std::move(text), 7 + 0.25 * (k % 40), k % 3 == 0 ? FontFace::bold : FontFace::regular));
  }
  // And one font that meets more glyphs than a font keeps measured.
  std::string many;
  for (gunichar c = 0x3400; c < 0x3400 + 3000; ++c) {
    char buffer[8];
    many.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
  }
  texts.push_back(styled(std::move(many), 10.5));
  using Measurement = std::vector<std::array<double, 7>>;
  const auto measure = [](const StyledText& text) {
    Measurement measured;
    for (const Line& line : typesetLines(text, 300)) {
      measured.push_back(
          {line.ascent, line.descent, line.width, line.ink.left, line.ink.top, line.ink.right, line.ink.bottom});
    }
    return measured;
  };
  std::vector<Measurement> expected;
  std::thread([&] {
    for (const StyledText& text : texts) expected.push_back(measure(text));
  }).join();

  // More threads than cores, so that threads are often stopped in the middle.
  constexpr std::size_t kThreads = 32;
  std::vector<std::vector<Measurement>> measured(kThreads, std::vector<Measurement>(texts.size()));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread in its own order, so that they meet different glyphs at once.
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t shifted = (i + t * 15) % texts.size();
        const std::size_t k = t % 2 == 0 ? shifted : texts.size() - 1 - shifted;
        measured[t][k] = measure(texts[k]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < kThreads; ++t) {
    for (std::size_t k = 0; k < texts.size(); ++k) {
      ASSERT_EQ(measured[t][k], expected[k]) << "thread " << t << ", text " << k;
    }
  }
}

}  // namespace
}  // namespace quorvel::pdf
