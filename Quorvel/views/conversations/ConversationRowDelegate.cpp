/*
 * Paints each conversation row in two passes: the style first draws the item background, selection
 * and focus with text and icon cleared, then the delegate draws the group symbol, the title and
 * the subtitle itself from the model's roles. sizeHint never looks at the index, so every row has
 * the same height, built from the same font metrics and constants that paint uses to place the two
 * lines.
 */
#include "views/conversations/ConversationRowDelegate.h"

#include <QApplication>
#include <QPainter>

#include "views/conversations/ConversationListModel.h"
#include "views/shared/Style.h"
#include "views/shared/Symbols.h"

namespace quorvel::app {

namespace {

constexpr int kHorizontalMargin = 8;
// 2 points between the lines, and 2 more above and below the row on top of
// the list's own row padding.
constexpr int kLineSpacing = 2;
constexpr int kRowPadding = 2 + 4;
constexpr int kSymbolSpacing = 6;

}  // namespace

QSize ConversationRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const QFontMetrics title(option.font);
  const QFontMetrics caption(style::captionFont(option.font));
  // With a title line of 16 and a caption line of 13 this gives 6 + 16 + 2 + 13 + 6 = 43; the
  // width of 200 is only a hint.
  return {200, kRowPadding + title.height() + kLineSpacing + caption.height() + kRowPadding};
}

void ConversationRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  // Cleared so the style does not draw the display text a second time beneath the text painted
  // below.
  background.text.clear();
  background.icon = {};
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

  const bool selected = option.state.testFlag(QStyle::State_Selected);
  const QPalette& palette = option.palette;
  const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  QColor secondary = style::secondaryColor(palette);
  // On the highlight, the secondary colour becomes the highlighted text colour at 80% opacity so
  // the subtitle stays readable.
  if (selected) {
    secondary = primary;
    secondary.setAlphaF(0.8);
  }

  const QFont titleFont = option.font;
  const QFont captionFont = style::captionFont(option.font);
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics captionMetrics(captionFont);
  // Inset by the same padding that sizeHint added, so the two lines fill the row exactly.
  QRect content = option.rect.adjusted(kHorizontalMargin, kRowPadding, -kHorizontalMargin, -kRowPadding);

  // Saved and restored so that the font and pen set here do not carry over to the painter's next
  // use.
  painter->save();
  int x = content.left();
  const int titleTop = content.top();
  if (index.data(ConversationListModel::isGroupRole).toBool()) {
    // The symbol is 2 pixels smaller than the title line and centred in it: for a line of 16 the
    // side is 14 and it sits 1 pixel down.
    const int side = titleMetrics.height() - 2;
    const QPixmap symbol = tintedSymbol(u"person.3", side, secondary, widget ? widget->devicePixelRatioF() : 1.0);
    painter->drawPixmap(x, titleTop + (titleMetrics.height() - side) / 2, symbol);
    x += side + kSymbolSpacing;
  }
  const QString title =
      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, content.right() - x);
  painter->setFont(titleFont);
  painter->setPen(primary);
  painter->drawText(QRect(x, titleTop, content.right() - x, titleMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);

  const int captionTop = titleTop + titleMetrics.height() + kLineSpacing;
  // The subtitle starts at the content's left edge, under the symbol, and may use the full width.
  const QString subtitle = captionMetrics.elidedText(index.data(ConversationListModel::subtitleRole).toString(),
                                                     Qt::ElideRight, content.width());
  painter->setFont(captionFont);
  painter->setPen(secondary);
  painter->drawText(QRect(content.left(), captionTop, content.width(), captionMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, subtitle);
  painter->restore();
}

}  // namespace quorvel::app
