/*
 * Draws the fixed parts of a page. The optional header puts the conversation title at the left and
 * the case title at the right, above a thin rule. The footer draws a rule, then three columns,
 * each a third of the text width, for the exhibit label, the page number and the Bates number. All
 * three blocks start at the same footer top and wrap within their column.
 */
#include "transcript/PageChrome.h"

#include "QuorvelKit/DirectionControls.h"

#include "transcript/PageGeometry.h"
#include "transcript/Styles.h"
#include "transcript/drawing/TextEngine.h"

namespace quorvel::pdf {

namespace {

// Lines drawn from `top` downward, each at the x that `placeX` gives for its width.
template <typename PlaceX>
void drawBlock(Canvas& canvas, const std::vector<Line>& lines, double top, PlaceX placeX) {
  // Lines advance by ascent + descent + 2, the spacing blockHeight measures; each baseline sits
  // one ascent below its line's top.
  double lineTop = top;
  for (const Line& line : lines) {
    canvas.drawText(line, {placeX(line.width), lineTop + line.ascent});
    lineTop += line.ascent + line.descent + 2;
  }
}

}  // namespace

void drawChrome(Canvas& canvas, const ExportOptions& options, std::string_view title, int pageIndex, int pageCount,
                bool showHeader) {
  const PageGeometry page(options.paperSize);
  const double width = page.textWidth();
  const double column = width / 3;
  const double right = page.width - kMargin;
  const Color ruleColor = Color::gray(0.75);

  // The header before the footer, so that readers following the content
  // stream give a page's text from its top.
  if (showHeader) {
    // With a case title, the conversation title gets half the width and the right-aligned case
    // title 0.47 of it, so a gap stays between them.
    const double titleWidth = options.caseTitle.empty() ? width : width / 2;
    const Line titleLine = typesetSingleLine(styled(std::string(title), FontFace::regular, 8, kMuted), titleWidth);
    canvas.drawText(titleLine, {kMargin, kMargin + titleLine.ascent});
    if (!options.caseTitle.empty()) {
      const Line caseTitle = typesetSingleLine(
          styled(DirectionControls::isolated(options.caseTitle), FontFace::regular, 8, kMuted), 0.47 * width);
      canvas.drawText(caseTitle, {right - caseTitle.width, kMargin + caseTitle.ascent});
    }
    canvas.strokeLine({kMargin, PageGeometry::headerRule()}, {right, PageGeometry::headerRule()}, 0.5, ruleColor);
  }

  canvas.strokeLine({kMargin, page.footerRule()}, {right, page.footerRule()}, 0.5, ruleColor);
  const double footerTop = page.height - kMargin - 12;
  drawBlock(
      canvas,
      typesetLines(styled(DirectionControls::isolated(options.exhibitLabel), FontFace::regular, 8, kMuted), column),
      footerTop, [](double) { return kMargin; });
  // pageIndex is zero-based, so index 0 prints "Page 1 of N".
  const std::string pageText = "Page " + std::to_string(pageIndex + 1) + " of " + std::to_string(pageCount);
  drawBlock(canvas, typesetLines(styled(pageText, FontFace::regular, 8, kMuted, TextAlignment::center), column),
            footerTop, [column](double lineWidth) { return kMargin + column + (column - lineWidth) / 2; });
  drawBlock(canvas,
            typesetLines(styled(DirectionControls::isolated(options.batesNumber(pageIndex)), FontFace::bold, 9, kInk,
                                TextAlignment::right),
                         column),
            footerTop, [right](double lineWidth) { return right - lineWidth; });
}

}  // namespace quorvel::pdf
