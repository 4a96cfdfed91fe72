/*
 * Keeps a copy of the model's filtered conversations as the list's rows and reads it again on each
 * of the three model signals wired in the constructor. refresh either repaints the rows in place,
 * when the ids match row for row, or resets the model and emits rowsRefreshed so that the view
 * shows the selection again. data turns a row into its title, subtitle, group flag or id by role,
 * and rowOf and idAt convert between ids and row numbers for the selection.
 */
#include "views/conversations/ConversationListModel.h"

#include "views/conversations/ConversationRowText.h"

namespace quorvel::app {

ConversationListModel::ConversationListModel(AppModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model), rows_(model.filteredConversations()) {
  connect(&model_, &AppModel::conversationsChanged, this, &ConversationListModel::refresh);
  connect(&model_, &AppModel::searchTextChanged, this, &ConversationListModel::refresh);
  connect(&model_, &AppModel::contactNamesChanged, this, &ConversationListModel::refresh);
}

void ConversationListModel::refresh() {
  std::vector<Conversation> rows = model_.filteredConversations();
  // A different count always means a reset; with equal counts the ids decide, e.g. old [a, c] and
  // new [a, b] differ at row 1 and fall through to the reset below.
  if (rows.size() == rows_.size()) {
    // Same rows in the same places (a corrected count, new contact names):
    // repaint them and keep the selection and scroll position.
    bool sameIDs = true;
    for (std::size_t i = 0; sameIDs && i < rows.size(); ++i) sameIDs = rows[i].id == rows_[i].id;
    if (sameIDs) {
      rows_ = std::move(rows);
      // With no rows, index(-1) would be invalid, so an empty list emits nothing.
      if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
      return;
    }
  }
  // A reset drops the view's selection, which is why rowsRefreshed is emitted only after
  // endResetModel.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  emit rowsRefreshed();
}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: no row has children, so any valid parent gets zero.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const Conversation& conversation = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return model_.title(conversation, NameMarking::isolated);
    case subtitleRole: return conversationSubtitle(conversation.messageCount, conversation.lastMessageDate);
    case isGroupRole: return conversation.isGroup;
    case idRole: return QString::fromStdString(conversation.id);
    default: return {};
  }
}

// A linear scan; an id that the search filtered out gives -1.
int ConversationListModel::rowOf(const std::string& id) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// Out of range, including the -1 from rowOf, gives an empty id.
std::string ConversationListModel::idAt(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  return rows_[static_cast<std::size_t>(row)].id;
}

}  // namespace quorvel::app
