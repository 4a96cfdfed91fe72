/*
 * Shows the conversation list or, once a loaded folder holds no conversations, an empty-folder
 * page with a button to choose another folder, above a "Show contact names" link. Selection flows
 * both ways. A user selection goes through selectionMoved to setSelectedID. A model selection
 * change or a row refresh goes through showSelection, which sets showingSelection_ so that
 * selectionMoved ignores the signals it causes itself. The link is shown only while contacts
 * permission is notDetermined.
 */
#include "views/conversations/ConversationList.h"

#include <QLabel>
#include <QVBoxLayout>

#include "views/conversations/ConversationRowDelegate.h"
#include "views/shared/Style.h"

namespace quorvel::app {

ConversationList::ConversationList(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      rows_(new ConversationListModel(model, this)),
      list_(new QListView(this)),
      body_(new QStackedWidget(this)),
      contactsLink_(new QPushButton(QStringLiteral("Show contact names"), this)) {
  list_->setObjectName(QStringLiteral("conversationList"));
  list_->setModel(rows_);
  // The delegate is parented to the list, which then owns it.
  list_->setItemDelegate(new ConversationRowDelegate(list_));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Uniform sizes let the view size every row from one row instead of measuring each.
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setTextElideMode(Qt::ElideRight);
  list_->setFrameShape(QFrame::NoFrame);

  contactsLink_->setObjectName(QStringLiteral("showContactNamesButton"));
  contactsLink_->setFlat(true);
  contactsLink_->setCursor(Qt::PointingHandCursor);
  contactsLink_->setStyleSheet(
      QStringLiteral("QPushButton { border: none; color: palette(link); padding: 0; }"
                     "QPushButton:hover { text-decoration: underline; }"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  body_->addWidget(list_);
  body_->addWidget(makeEmptyFolderState());
  layout->addWidget(body_, 1);
  auto* linkRow = new QHBoxLayout;
  linkRow->setContentsMargins(8, 8, 8, 8);
  linkRow->addStretch(1);
  linkRow->addWidget(contactsLink_);
  linkRow->addStretch(1);
  layout->addLayout(linkRow);
  // Kept so updateContactsLink can collapse the row's margins when the link is hidden.
  linkRow_ = linkRow;

  // The selection model is read after setModel because setModel replaces it; a connection made
  // earlier would follow the old one.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ConversationList::selectionMoved);
  connect(rows_, &ConversationListModel::rowsRefreshed, this, &ConversationList::showSelection);
  connect(&model_, &AppModel::selectedIDChanged, this, &ConversationList::showSelection);
  connect(contactsLink_, &QPushButton::clicked, &model_, &AppModel::chooseContacts);
  // The permission state is read again whenever the list may have been redrawn.
  connect(&model_, &AppModel::contactsAuthorizationChanged, this, &ConversationList::updateContactsLink);
  connect(&model_, &AppModel::conversationsChanged, this, &ConversationList::updateContactsLink);
  connect(&model_, &AppModel::phaseChanged, this, &ConversationList::updateContactsLink);
  connect(&model_, &AppModel::conversationsChanged, this, &ConversationList::showListOrEmptyFolder);
  connect(&model_, &AppModel::phaseChanged, this, &ConversationList::showListOrEmptyFolder);
  showSelection();
  updateContactsLink();
  showListOrEmptyFolder();
}

QWidget* ConversationList::makeEmptyFolderState() {
  emptyFolder_ = new QWidget;
  emptyFolder_->setObjectName(QStringLiteral("emptyFolderState"));
  auto* title = new QLabel(QStringLiteral("No conversations in this folder"));
  title->setObjectName(QStringLiteral("emptyFolderTitle"));
  title->setFont(style::headlineFont(title->font()));
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  auto* description = new QLabel(
      QStringLiteral("The copied chat.db holds no conversation with messages that can be shown. Copy the Messages "
                     "folder again from the Mac."));
  description->setObjectName(QStringLiteral("emptyFolderDescription"));
  description->setAlignment(Qt::AlignCenter);
  description->setWordWrap(true);
  style::setTextColor(description, style::secondaryColor(description->palette()));
  auto* choose = new QPushButton(QStringLiteral("Choose Messages Folder\u2026"));
  choose->setObjectName(QStringLiteral("emptyFolderChooseButton"));
  connect(choose, &QPushButton::clicked, &model_, &AppModel::chooseFolder);

  auto* layout = new QVBoxLayout(emptyFolder_);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(8);
  layout->addStretch(1);
  layout->addWidget(title);
  layout->addWidget(description);
  layout->addSpacing(4);
  layout->addWidget(choose, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  return emptyFolder_;
}

void ConversationList::showListOrEmptyFolder() {
  // The empty page is shown only when the phase is ready, so a load in progress still shows the
  // list rather than the empty-folder message.
  const bool empty = model_.phase().kind == Phase::Kind::ready && model_.conversations().empty();
  body_->setCurrentWidget(empty ? emptyFolder_ : static_cast<QWidget*>(list_));
}

void ConversationList::showSelection() {
  // A negative row means nothing should be selected: either no ID is selected or rowOf found no
  // row for it.
  const int row = model_.selectedID() ? rows_->rowOf(*model_.selectedID()) : -1;
  const QModelIndex current = list_->selectionModel()->selectedIndexes().value(0);
  // Returns when nothing is selected and nothing should be, or when the right row is already
  // selected, which also avoids a needless scroll.
  if ((row < 0 && !current.isValid()) || (current.isValid() && current.row() == row)) return;
  // While this flag is set, selectionMoved ignores the selection signals caused below, so showing
  // the model's selection does not write it back.
  showingSelection_ = true;
  if (row < 0) {
    list_->selectionModel()->clearSelection();
  } else {
    const QModelIndex index = rows_->index(row);
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    list_->scrollTo(index);
  }
  showingSelection_ = false;
}

void ConversationList::selectionMoved() {
  if (showingSelection_) return;
  const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
  // Rows that vanish under a search leave the selection empty; the model keeps
  // its conversation selected, as the search only hides it.
  if (selected.isEmpty()) return;
  // Selection mode is single, so the first index is the only selected row.
  model_.setSelectedID(rows_->idAt(selected.first().row()));
}

void ConversationList::updateContactsLink() {
  const bool undecided = model_.contactsAuthorization() == ContactsService::Authorization::notDetermined;
  contactsLink_->setVisible(undecided);
  // A hidden widget takes no space, but the row's margins would still leave a 16-pixel strip;
  // collapsing them removes it.
  linkRow_->setContentsMargins(undecided ? QMargins(8, 8, 8, 8) : QMargins());
}

}  // namespace quorvel::app
