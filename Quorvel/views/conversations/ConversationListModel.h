// The rows of the conversation list: the model's filtered conversations, read
// again whenever the list, the search text or the contact names change.
#pragma once

#include <QAbstractListModel>
#include <vector>

#include "QuorvelKit/Model.h"
#include "model/AppModel.h"

namespace quorvel::app {

class ConversationListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    // Qt::DisplayRole and Qt::ToolTipRole are the title, each name in it an isolate.
    subtitleRole = Qt::UserRole + 1,  // count and last date
    isGroupRole,                      // bool
    idRole,                           // the conversation's id
  };

  explicit ConversationListModel(AppModel& model, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The row of the conversation with `id`, or -1 when it is not shown.
  int rowOf(const std::string& id) const;
  std::string idAt(int row) const;

 signals:
  // The rows were read again; the selection must be shown anew.
  void rowsRefreshed();

 private:
  void refresh();

  AppModel& model_;
  std::vector<Conversation> rows_;
};

}  // namespace quorvel::app
