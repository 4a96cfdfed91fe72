/*
 * Lays out the main window's content as a splitter. One side is a sidebar with a search field over
 * the conversation list. The other is a detail stack showing either an empty-state prompt or the
 * export settings beside a preview. The model drives it: selection and list changes pick the stack
 * page, search text stays in step with the field both ways, and export errors and warnings show,
 * update or close one shared alert. The constructor wires these signals and then applies the
 * model's current state once.
 */
#include "views/window/MainView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "views/shared/Alert.h"
#include "views/shared/Style.h"
#include "views/shared/Symbols.h"

namespace quorvel::app {

MainView::MainView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), splitter_(new QSplitter(Qt::Horizontal, this)), detail_(new QStackedWidget) {
  setObjectName(QStringLiteral("mainView"));
  splitter_->setObjectName(QStringLiteral("mainSplitter"));
  // Panes that cannot collapse make dragging the handle stop at each side's minimum width instead
  // of hiding a pane.
  splitter_->setChildrenCollapsible(false);
  splitter_->setHandleWidth(1);
  splitter_->addWidget(makeSidebar());

  detail_->setObjectName(QStringLiteral("detail"));
  detail_->addWidget(makeEmptyState());
  editor_ = new QWidget;
  editor_->setObjectName(QStringLiteral("editor"));
  settings_ = new ExportSettingsView(model_, editor_);
  preview_ = new PreviewPane(model_, editor_);
  preview_->setObjectName(QStringLiteral("previewPane"));
  preview_->setMinimumWidth(previewMinimumWidth);
  auto* row = new QHBoxLayout(editor_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(settings_);
  row->addWidget(style::divider(Qt::Vertical, editor_));
  // Only the preview stretches, so extra width goes to it while the settings view keeps its own
  // width.
  row->addWidget(preview_, 1);
  detail_->addWidget(editor_);
  splitter_->addWidget(detail_);

  // Window resizes go to the detail pane, and the sidebar keeps its width.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  // The oversized second entry gives the detail pane most of the width; the sidebar's own minimum
  // and maximum widths bound its share.
  splitter_->setSizes({sidebarIdealWidth, 10000});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter_);

  // A change to either the selection or the list re-evaluates whether a conversation is selected.
  connect(&model_, &AppModel::selectedIDChanged, this, &MainView::showDetail);
  connect(&model_, &AppModel::conversationsChanged, this, &MainView::showDetail);
  connect(&model_, &AppModel::exportErrorChanged, this, &MainView::showExportAlert);
  connect(&model_, &AppModel::exportWarningChanged, this, &MainView::showExportAlert);
  // Applies the model's state as it stands now, since the signals only report later changes.
  showDetail();
  showExportAlert();
}

QWidget* MainView::makeSidebar() {
  sidebar_ = new QWidget;
  sidebar_->setObjectName(QStringLiteral("sidebar"));
  sidebar_->setMinimumWidth(sidebarMinimumWidth);
  sidebar_->setMaximumWidth(sidebarMaximumWidth);
  search_ = new QLineEdit(sidebar_);
  search_->setObjectName(QStringLiteral("searchField"));
  search_->setPlaceholderText(QStringLiteral("Name or number"));
  search_->setClearButtonEnabled(true);
  // The field is seeded before textChanged is connected, so this first setText is not echoed back
  // to the model.
  search_->setText(model_.searchText());
  list_ = new ConversationList(model_, sidebar_);

  auto* layout = new QVBoxLayout(sidebar_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* searchRow = new QVBoxLayout;
  searchRow->setContentsMargins(8, 8, 8, 8);
  searchRow->addWidget(search_);
  layout->addLayout(searchRow);
  layout->addWidget(list_, 1);

  connect(search_, &QLineEdit::textChanged, &model_, &AppModel::setSearchText);
  // The comparison breaks a loop: setText emits textChanged, which writes back to the model. When
  // the texts already match, the field is left alone and its cursor stays put.
  connect(&model_, &AppModel::searchTextChanged, search_, [this] {
    if (search_->text() != model_.searchText()) search_->setText(model_.searchText());
  });
  return sidebar_;
}

QWidget* MainView::makeEmptyState() {
  emptyState_ = new QWidget;
  emptyState_->setObjectName(QStringLiteral("emptyState"));
  // Taken from the empty state's own palette before it is placed in a window; the same colour
  // tints both the icon and the description.
  const QColor secondary = style::secondaryColor(emptyState_->palette());
  auto* icon = new QLabel;
  // Uses the ratio this view has at construction, so the pixmap is drawn sharp for the screen it
  // starts on.
  icon->setPixmap(tintedSymbol(u"bubble.left.and.bubble.right", 48, secondary, devicePixelRatioF()));
  icon->setAlignment(Qt::AlignCenter);
  auto* title = new QLabel(QStringLiteral("Choose a conversation"));
  title->setObjectName(QStringLiteral("emptyStateTitle"));
  title->setFont(style::titleFont(title->font()));
  title->setAlignment(Qt::AlignCenter);
  auto* description = new QLabel(QStringLiteral("Pick the conversation you want to export from the list."));
  description->setObjectName(QStringLiteral("emptyStateDescription"));
  description->setAlignment(Qt::AlignCenter);
  description->setWordWrap(true);
  style::setTextColor(description, secondary);

  auto* layout = new QVBoxLayout(emptyState_);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(8);
  // Equal stretches above and below centre the group vertically.
  layout->addStretch(1);
  layout->addWidget(icon);
  layout->addSpacing(4);
  layout->addWidget(title);
  layout->addWidget(description);
  layout->addStretch(1);
  return emptyState_;
}

// With no selected conversation, the stack shows the empty-state page.
void MainView::showDetail() { detail_->setCurrentWidget(model_.selectedConversation() ? editor_ : emptyState_); }

void MainView::showExportAlert() {
  const std::optional<QString>& error = model_.exportError();
  const std::optional<QString>& warning = model_.exportWarning();
  std::optional<AlertText> text;
  // An error takes precedence over a warning; with neither, text stays empty and showAlert closes
  // any open alert.
  if (error) {
    text = AlertText{QMessageBox::Critical, QStringLiteral("Export failed"), *error};
  } else if (warning) {
    text = AlertText{QMessageBox::Warning, QStringLiteral("Some attachments were not copied"), *warning};
  }
  // Dismissing the alert, however it is done, clears what it reported.
  showAlert(alert_, this, QStringLiteral("exportAlert"), text, [this] {
    // Both are cleared even when only the error was shown, so a warning hidden behind an error
    // does not reappear once the error is dismissed.
    model_.setExportError(std::nullopt);
    model_.setExportWarning(std::nullopt);
  });
}

}  // namespace quorvel::app
