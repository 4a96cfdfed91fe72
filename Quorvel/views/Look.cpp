/*
 * Turns the current palette and body font into the interface's named colours and text styles.
 * Every function takes the palette or font it should follow and returns a new value, so a caller
 * passes the widget's current one.
 */
#include "views/Look.h"

#include <QFontDatabase>

namespace quorvel::app::look {

namespace {

// Scales whichever unit the font was set in. A font with neither a positive point nor a positive
// pixel size comes back unchanged. For example, 13 px at 0.85 gives 11.05, which rounds to 11 px.
QFont scaled(QFont font, qreal factor) {
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * factor);
  } else if (font.pixelSize() > 0) {
    font.setPixelSize(qRound(font.pixelSize() * factor));
  }
  return font;
}

}  // namespace

QColor accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }

QColor secondaryText(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

// An opacity of 1 gives alpha 0.35, and 0.5 gives 0.175.
QColor quaternaryFill(const QPalette& palette, qreal opacity) {
  QColor color = palette.color(QPalette::Mid);
  color.setAlphaF(0.35 * opacity);
  return color;
}

QColor errorText() { return QColor(0xd7, 0x26, 0x1e); }

QFont titleFont(QFont body) {
  QFont font = scaled(std::move(body), 1.6);
  font.setWeight(QFont::DemiBold);
  return font;
}

QFont headlineFont(QFont body) {
  body.setWeight(QFont::Bold);
  return body;
}

QFont calloutFont(QFont body) { return scaled(std::move(body), 0.93); }

QFont footnoteFont(QFont body) { return scaled(std::move(body), 0.85); }

QFont monospacedFont(const QFont& body) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (body.pointSizeF() > 0) font.setPointSizeF(body.pointSizeF());
  return font;
}

}  // namespace quorvel::app::look
