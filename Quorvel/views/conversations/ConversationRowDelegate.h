// Draws a conversation row: the group symbol (groups only) and the title on
// one line, cut with "…" when too long; under it the count and date in the
// caption font and the secondary colour. Every row has the same height.
#pragma once

#include <QStyledItemDelegate>

namespace quorvel::app {

class ConversationRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quorvel::app
