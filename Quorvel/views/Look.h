// The semantic colours and text styles of the interface, taken from the
// application's palette and font so that they follow the desktop's theme:
// accent = the highlight colour, secondary text = the placeholder colour, the
// faint card fill = the mid colour at low opacity. Text styles are sized
// relative to the body font.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace quorvel::app::look {

QColor accent(const QPalette& palette);
QColor secondaryText(const QPalette& palette);
// The faintest fill, for cards and chips, at `opacity` of its own strength.
QColor quaternaryFill(const QPalette& palette, qreal opacity = 1.0);
QColor errorText();

QFont titleFont(QFont body);     // large, semibold
QFont headlineFont(QFont body);  // body size, bold
QFont calloutFont(QFont body);   // a step smaller than body
QFont footnoteFont(QFont body);  // smaller still
QFont monospacedFont(const QFont& body);

}  // namespace quorvel::app::look
