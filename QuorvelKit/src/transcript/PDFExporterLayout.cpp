// The exporter's shared pieces of layout: colours, page size, text lines.
#include "QuorvelKit/PDFExporter.h"
#include "transcript/surface/TextEngine.h"

namespace quorvel {

// Each colour is built once, on first call, as a function-local static, so the returned reference
// stays valid for the life of the program.
const pdf::Color& PDFExporter::ink() {
  static const pdf::Color color = pdf::Color::gray(0.08);
  return color;
}

const pdf::Color& PDFExporter::muted() {
  static const pdf::Color color = pdf::Color::gray(0.38);
  return color;
}

const pdf::Color& PDFExporter::incomingFill() {
  static const pdf::Color color = pdf::Color::gray(0.92);
  return color;
}

const pdf::Color& PDFExporter::outgoingFill() {
  static const pdf::Color color = pdf::Color::rgb(0.86, 0.92, 1.0);
  return color;
}

double PDFExporter::pageWidth() const { return quorvel::pageWidth(options.paperSize); }

double PDFExporter::pageHeight() const { return quorvel::pageHeight(options.paperSize); }

// Page width less one margin on each side; this is the width that text is laid out against.
double PDFExporter::textWidth() const { return pageWidth() - 2 * margin; }

// Both typesetting helpers pass straight through to the text engine; blockHeight measures the
// block that lines() returns.
std::vector<PDFExporter::Line> PDFExporter::lines(const pdf::StyledText& text, double width) {
  return pdf::typesetLines(text, width);
}

PDFExporter::Line PDFExporter::singleLine(const pdf::StyledText& text, double width) {
  return pdf::typesetSingleLine(text, width);
}

}  // namespace quorvel
