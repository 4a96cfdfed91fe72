// The footer of every page (exhibit label, page number, Bates number) and the
// header of the transcript pages (conversation title, case title).
#include "QuorvelKit/PDFExporter.h"
#include "transcript/Styles.h"
#include "transcript/surface/Canvas.h"

namespace quorvel {

using pdf::FontFace;
using pdf::TextAlignment;

namespace {

// Lines drawn from `top` downward, each at the x that `placeX` gives for its width.
template <typename PlaceX>
void drawBlock(pdf::Canvas& canvas, const std::vector<PDFExporter::Line>& lines, double top, PlaceX placeX) {
  double lineTop = top;
  for (const PDFExporter::Line& line : lines) {
    canvas.drawText(line, {placeX(line.width), lineTop + line.ascent});
    lineTop += line.ascent + line.descent + 2;
  }
}

}  // namespace

void PDFExporter::drawChrome(pdf::Canvas& canvas, int pageIndex, int pageCount, bool showHeader) const {
  const double width = textWidth();
  const double column = width / 3;
  const double right = pageWidth() - margin;
  const pdf::Color ruleColor = pdf::Color::gray(0.75);

  const double footerRule = pageHeight() - margin - 18;
  canvas.strokeLine({margin, footerRule}, {right, footerRule}, 0.5, ruleColor);
  const double footerTop = pageHeight() - margin - 12;
  drawBlock(canvas, lines(pdf::styled(options.exhibitLabel, FontFace::regular, 8, muted()), column), footerTop,
            [](double) { return margin; });
  const std::string pageText = "Page " + std::to_string(pageIndex + 1) + " of " + std::to_string(pageCount);
  drawBlock(canvas, lines(pdf::styled(pageText, FontFace::regular, 8, muted(), TextAlignment::center), column),
            footerTop, [column](double lineWidth) { return margin + column + (column - lineWidth) / 2; });
  drawBlock(canvas,
            lines(pdf::styled(options.batesNumber(pageIndex), FontFace::bold, 9, ink(), TextAlignment::right), column),
            footerTop, [right](double lineWidth) { return right - lineWidth; });

  if (!showHeader) return;
  const double titleWidth = options.caseTitle.empty() ? width : width / 2;
  const Line title = singleLine(pdf::styled(conversationTitle(), FontFace::regular, 8, muted()), titleWidth);
  canvas.drawText(title, {margin, margin + title.ascent});
  if (!options.caseTitle.empty()) {
    const Line caseTitle = singleLine(pdf::styled(options.caseTitle, FontFace::regular, 8, muted()), 0.47 * width);
    canvas.drawText(caseTitle, {right - caseTitle.width, margin + caseTitle.ascent});
  }
  canvas.strokeLine({margin, margin + 14}, {right, margin + 14}, 0.5, ruleColor);
}

}  // namespace quorvel
