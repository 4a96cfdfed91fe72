// The small pictures of the interface, named after the symbols a Mac would
// show. Each comes from the desktop's icon theme when it has a matching icon,
// else from a drawing bundled with the application, so every symbol shows on
// any desktop and offscreen.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QStringView>

namespace quorvel::app {

// "text.bubble", "folder", "exclamationmark.triangle",
// "bubble.left.and.bubble.right", "person.3", "arrow.clockwise".
QIcon symbol(QStringView name);

// The bundled drawing of the symbol at `size` device-independent pixels, in
// one colour (for symbols drawn in the accent, secondary or red colour).
QPixmap tintedSymbol(QStringView name, int size, const QColor& color, qreal devicePixelRatio = 1.0);

}  // namespace quorvel::app
