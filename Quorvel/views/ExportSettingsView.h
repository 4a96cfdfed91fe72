// The left half of the detail area: a scrolling form of four groups
// ("Messages", "Labels", "Page numbers", "Layout") whose every control reads
// and writes one field of the model, and under it, outside the scrolling part,
// the export footer.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QWidget>

#include "model/AppModel.h"
#include "views/ExportFooter.h"
#include "views/SettingsReactions.h"

namespace quorvel::app {

class ExportSettingsView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int fixedWidth = 330;

  explicit ExportSettingsView(AppModel& model, QWidget* parent = nullptr);

  ExportFooter* footer() const { return footer_; }

 private:
  QWidget* makeMessagesGroup();
  QWidget* makeLabelsGroup();
  QWidget* makePageNumbersGroup();
  QWidget* makeLayoutGroup();
  // A text field bound both ways to a text field of the model.
  QLineEdit* boundField(const QString& objectName, const QString& placeholder, const QString& (AppModel::*get)() const,
                        void (AppModel::*set)(const QString&), void (AppModel::*changed)());

  void showRange();
  void showCounts();
  void showBatesStart();
  void showFirstPage();

  AppModel& model_;
  SettingsReactions* reactions_;
  QScrollArea* scroll_;
  ExportFooter* footer_;

  QFormLayout* messagesForm_ = nullptr;
  QCheckBox* limitDates_ = nullptr;
  QDateEdit* from_ = nullptr;
  QDateEdit* to_ = nullptr;
  QLabel* selectedCount_ = nullptr;
  QLabel* skippedNote_ = nullptr;
  QLabel* attachmentCount_ = nullptr;
  QLabel* unavailableNote_ = nullptr;
  QLineEdit* batesStart_ = nullptr;
  QLabel* firstPage_ = nullptr;
};

}  // namespace quorvel::app
