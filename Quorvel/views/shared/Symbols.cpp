/*
 * Turns a symbol name into a picture. symbol() prefers the desktop theme icon the name maps to and
 * falls back to the bundled SVG under :/symbols/. tintedSymbol() always renders the bundled SVG
 * and recolours it. Both build their path through bundledPath, which registers the compiled-in
 * resources before the path is used.
 */
#include "views/shared/Symbols.h"

#include <QPainter>
#include <QSvgRenderer>

// The drawings are compiled into the static views library, whose resource
// registration the linker drops unless something refers to it; this does.
static void registerBundledSymbols() {
  // The function-local static runs Q_INIT_RESOURCE on the first call only, however many paths are
  // built afterwards.
  static const bool registered = [] {
    Q_INIT_RESOURCE(symbols);
    return true;
  }();
  (void)registered;
}

namespace quorvel::app {

namespace {

QString themeName(QStringView name) {
  if (name == u"text.bubble") return QStringLiteral("mail-message");
  if (name == u"folder") return QStringLiteral("folder");
  if (name == u"exclamationmark.triangle") return QStringLiteral("dialog-warning");
  if (name == u"bubble.left.and.bubble.right") return QStringLiteral("im-message-new");
  if (name == u"person.3") return QStringLiteral("system-users");
  if (name == u"arrow.clockwise") return QStringLiteral("view-refresh");
  // A name with no theme counterpart gives an empty string, which makes symbol() use the bundled
  // drawing alone.
  return {};
}

QString bundledPath(QStringView name) {
  registerBundledSymbols();
  return QStringLiteral(":/symbols/") + name.toString() + QStringLiteral(".svg");
}

}  // namespace

QIcon symbol(QStringView name) {
  const QIcon bundled(bundledPath(name));
  const QString theme = themeName(name);
  // fromTheme hands back the bundled icon when the theme has none of that name.
  return theme.isEmpty() ? bundled : QIcon::fromTheme(theme, bundled);
}

QPixmap tintedSymbol(QStringView name, int size, const QColor& color, qreal devicePixelRatio) {
  // Renders at physical pixels, so 48 at ratio 2 gives 96; the ratio is then set on the pixmap so
  // it draws at 48 logical pixels.
  const int pixels = qRound(size * devicePixelRatio);
  QPixmap pixmap(pixels, pixels);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(bundledPath(name));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  // SourceIn keeps the drawing's alpha but replaces its colour, turning every drawn pixel into
  // color.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(pixmap.rect(), color);
  painter.end();
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

}  // namespace quorvel::app
