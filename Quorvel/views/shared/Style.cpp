/*
 * Derives fonts and colours from a base font or palette rather than fixed values, so they follow
 * the desktop's theme. The colour helpers rest on WCAG relative luminance: contrastRatio compares
 * two colours, and secondaryColor blends the placeholder colour towards the text colour until that
 * ratio reaches kReadableContrast. The remaining helpers build small widgets preset with these
 * fonts and colours.
 */
#include "views/shared/Style.h"

#include <QFontDatabase>
#include <algorithm>
#include <cmath>

namespace quorvel::app::style {

QFont captionFont(const QFont& base) {
  QFont font = base;
  // A font sized in pixels reports a point size of -1, so it is scaled in pixels instead, with a
  // floor of 9; for example, 12 px becomes 10 px.
  if (base.pointSizeF() > 0) {
    font.setPointSizeF(base.pointSizeF() * 0.85);
  } else {
    font.setPixelSize(std::max(9, qRound(base.pixelSize() * 0.85)));
  }
  return font;
}

QFont headlineFont(const QFont& base) {
  QFont font = base;
  font.setBold(true);
  return font;
}

QFont titleFont(const QFont& base) {
  QFont font = base;
  font.setBold(true);
  // A pixel-sized base keeps its size and is only made bold.
  if (base.pointSizeF() > 0) font.setPointSizeF(base.pointSizeF() * 1.4);
  return font;
}

QFont calloutFont(const QFont& base) {
  QFont font = base;
  if (base.pointSizeF() > 0) font.setPointSizeF(base.pointSizeF() * 0.93);
  return font;
}

QFont monospacedFont(const QFont& base) {
  // Takes the family and traits of the system's fixed font but the caller's point size; a
  // pixel-sized base leaves the fixed font at its own size.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (base.pointSizeF() > 0) font.setPointSizeF(base.pointSizeF());
  return font;
}

namespace {

// The relative luminance of a colour (WCAG 2), from 0 (black) to 1 (white).
double luminance(const QColor& color) {
  const auto linear = [](double channel) {
    // Each sRGB channel is linearised before weighting: values up to 0.04045 lie on the straight
    // segment, larger ones on the 2.4 power curve.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = color.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// A window below mid luminance counts as dark; this decides which of the two oranges is returned.
bool hasDarkWindow(const QPalette& palette) { return luminance(palette.color(QPalette::Window)) < 0.5; }

// A linear blend per channel, where share 0 gives from and share 1 gives to; the result is always
// opaque, whatever the inputs' alpha.
QColor mixed(const QColor& from, const QColor& to, double share) {
  const QColor a = from.toRgb();
  const QColor b = to.toRgb();
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

}  // namespace

double contrastRatio(const QColor& first, const QColor& second) {
  const double a = luminance(first);
  const double b = luminance(second);
  // The lighter luminance always goes on top, so the order of the arguments does not matter; white
  // against black gives 1.05 / 0.05 = 21.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor secondaryColor(const QPalette& palette) {
  const QColor window = palette.color(QPalette::Window);
  // A translucent placeholder colour is measured as it shows on the window.
  const QColor translucent = palette.color(QPalette::PlaceholderText);
  const QColor placeholder = mixed(window, translucent, translucent.alphaF());
  const QColor text = palette.color(QPalette::WindowText);
  // Walks from the blended placeholder to the text colour in 5 per cent steps and returns the
  // first step that reaches 4.5. If even step 20, the text colour itself, falls short, the text
  // colour is returned anyway.
  for (int step = 0; step <= 20; ++step) {
    const QColor candidate = mixed(placeholder, text, step / 20.0);
    if (contrastRatio(candidate, window) >= kReadableContrast) return candidate;
  }
  return text;
}

QColor accentColor(const QPalette& palette) { return palette.color(QPalette::Highlight); }

QColor orangeColor(const QPalette& palette) {
  return hasDarkWindow(palette) ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xA3, 0x52, 0x00);
}

QColor redColor() { return QColor(0xD7, 0x26, 0x1E); }

QColor quaternaryFill(const QPalette& palette, qreal opacity) {
  QColor color = palette.color(QPalette::Mid);
  // At full opacity this is the mid colour at 35 per cent alpha; an opacity of 0.5 gives 17.5 per
  // cent.
  color.setAlphaF(0.35 * opacity);
  return color;
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  // A plain shadow with the Mid role draws a flat line in the palette's mid colour instead of a
  // sunken bevel.
  line->setForegroundRole(QPalette::Mid);
  return line;
}

QLabel* note(const QString& objectName, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  label->setWordWrap(true);
  label->setFont(captionFont(label->font()));
  setTextColor(label, color);
  return label;
}

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  // Setting all three groups keeps the colour when the window loses focus or the widget is
  // disabled. Both WindowText and Text are set, so labels and text widgets each pick it up.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, color);
    palette.setColor(group, QPalette::Text, color);
  }
  widget->setPalette(palette);
}

}  // namespace quorvel::app::style
