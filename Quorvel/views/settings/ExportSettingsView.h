// The left half of the detail area: a scrolling form of four groups
// ("Messages", "Labels", "Page numbers", "Layout") whose every control reads
// and writes one field of the model's export settings (the model decides what
// a change asks for), and under it, outside the scrolling part, the export
// footer.
#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QWidget>

#include "model/AppModel.h"
#include "views/export/ExportFooter.h"
#include "views/shared/ElidedLabel.h"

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
  void showRange();
  void showCounts();
  void showBatesStart();
  void showFirstPage();

  AppModel& model_;
  QScrollArea* scroll_;
  ExportFooter* footer_;

  QGridLayout* messagesRows_ = nullptr;
  QDateEdit* from_ = nullptr;
  QDateEdit* to_ = nullptr;
  QLabel* selectedCount_ = nullptr;
  QLabel* skippedNote_ = nullptr;
  QLabel* attachmentCount_ = nullptr;
  QLabel* unavailableNote_ = nullptr;
  QLineEdit* batesStart_ = nullptr;
  // A prefix of any length elides here rather than widening the column.
  ElidedLabel* firstPage_ = nullptr;
};

}  // namespace quorvel::app
