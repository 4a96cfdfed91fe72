// The few looks the screens share: fonts by role, the semantic colours taken
// from the palette, thin dividers and caption-sized notes.
#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>

namespace quorvel::app::style {

// The caption font: the widget's font a step smaller.
QFont captionFont(const QFont& base);
// The headline font: the widget's font in bold.
QFont headlineFont(const QFont& base);
// The title of an empty state: larger and bold.
QFont titleFont(const QFont& base);
// The callout font: the widget's font a little smaller, between body and caption.
QFont calloutFont(const QFont& base);
// The system's fixed-width font at the size of `base`.
QFont monospacedFont(const QFont& base);

// The contrast ratio of two colours as WCAG 2 defines it: from 1 (the same
// luminance) to 21 (black against white).
double contrastRatio(const QColor& first, const QColor& second);
// The contrast that small text needs against its background (WCAG AA).
inline constexpr double kReadableContrast = 4.5;

// Secondary text: the palette's placeholder colour, moved towards the text
// colour as far as it takes to reach kReadableContrast against the window.
QColor secondaryColor(const QPalette& palette);
// The accent (the palette's highlight colour).
QColor accentColor(const QPalette& palette);
// Warnings that need attention but are not failures: an orange that reaches
// kReadableContrast against the palette's window colour, light or dark.
QColor orangeColor(const QPalette& palette);
// Failures the person has to act on.
QColor redColor();
// The faintest fill, for cards and chips (the palette's mid colour at low
// opacity), at `opacity` of its own strength.
QColor quaternaryFill(const QPalette& palette, qreal opacity = 1.0);

// A one-pixel line between parts of a screen.
QFrame* divider(Qt::Orientation orientation, QWidget* parent = nullptr);

// A wrapping note in the caption font, in `color`.
QLabel* note(const QString& objectName, const QColor& color, QWidget* parent = nullptr);

// Gives a label's text `color` for every state of the widget.
void setTextColor(QWidget* widget, const QColor& color);

}  // namespace quorvel::app::style
