// The right half of the detail area: a header with the page count, the note
// that a long conversation is previewed in part and a small spinner while a
// new rendering is under way; under it the PDF, or a spinner until the first
// rendering of the selection arrives.
#pragma once

#include <QLabel>
#include <QLocale>
#include <QStackedLayout>
#include <QWidget>

#include "model/AppModel.h"
#include "views/preview/PDFPreview.h"
#include "views/shared/Spinner.h"

namespace quorvel::app {

// "Preview" before any rendering, else "Preview · N pages" (the plural for
// every count), the count grouped for `locale`.
QString previewTitle(int pageCount, const QLocale& locale = QLocale());

class PreviewPane : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewPane(AppModel& model, QWidget* parent = nullptr);

  // The viewer while there are bytes to show, else null.
  PDFPreview* viewer() const { return viewer_; }

 private:
  void updateHeader();
  void updateBody();

  AppModel& model_;
  QLabel* title_;
  QLabel* truncationNote_;
  Spinner* renderingSpinner_;
  QStackedLayout* body_;
  QWidget* waiting_;
  // Made when bytes arrive and dropped when they go, so that a new selection
  // opens at the model's initial page.
  PDFPreview* viewer_ = nullptr;
};

}  // namespace quorvel::app
