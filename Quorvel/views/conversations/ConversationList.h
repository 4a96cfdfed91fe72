// The sidebar's list of conversations, its selection bound both ways to the
// model's selected id, and under it, while no contacts file was ever chosen,
// the "Show contact names" link. A folder that holds no conversation shows,
// in place of the list, what that means and the button to choose another.
#pragma once

#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include "model/AppModel.h"
#include "views/conversations/ConversationListModel.h"

namespace quorvel::app {

class ConversationList : public QWidget {
  Q_OBJECT

 public:
  explicit ConversationList(AppModel& model, QWidget* parent = nullptr);

  QListView* listView() const { return list_; }
  ConversationListModel* rows() const { return rows_; }

 private:
  // Shows the model's selection in the list without writing it back.
  void showSelection();
  // Writes the list's selection to the model.
  void selectionMoved();
  void updateContactsLink();
  QWidget* makeEmptyFolderState();
  // The list, or the empty-folder state when the open folder has no conversation.
  void showListOrEmptyFolder();

  AppModel& model_;
  ConversationListModel* rows_;
  QListView* list_;
  QStackedWidget* body_;
  QWidget* emptyFolder_ = nullptr;
  QPushButton* contactsLink_;
  QHBoxLayout* linkRow_ = nullptr;
  // Set while the list's selection is changed from the model, so that the
  // change is not written back (a filtered-out selection must stay selected).
  bool showingSelection_ = false;
};

}  // namespace quorvel::app
