/*
 * Keeps the preview pane in step with the model. The header is refilled from the page count, the
 * truncation flag and the rendering flag, and the body's stacked layout shows either the waiting
 * page or a PDF viewer. Each model signal triggers one of the two update methods, which read the
 * model afresh, so they may run in any order and any number of times. The viewer is made on the
 * first bytes and deleted when the model's PDF goes away.
 */
#include "views/preview/PreviewPane.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "views/shared/Style.h"

namespace quorvel::app {

QString previewTitle(int pageCount, const QLocale& locale) {
  // For 1234 pages, in a locale that groups thousands with commas, the title reads "Preview ·
  // 1,234 pages".
  if (pageCount < 1) return QStringLiteral("Preview");
  return QStringLiteral("Preview \u00B7 ") + locale.toString(pageCount) + QStringLiteral(" pages");
}

PreviewPane::PreviewPane(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      title_(new QLabel(this)),
      truncationNote_(new QLabel(this)),
      renderingSpinner_(new Spinner(Spinner::Size::small, this)),
      body_(new QStackedLayout),
      waiting_(new QWidget(this)) {
  title_->setObjectName(QStringLiteral("previewTitle"));
  title_->setFont(style::headlineFont(title_->font()));
  truncationNote_->setObjectName(QStringLiteral("previewTruncationNote"));
  truncationNote_->setFont(style::captionFont(truncationNote_->font()));
  style::setTextColor(truncationNote_, style::secondaryColor(palette()));
  truncationNote_->setText(QStringLiteral("(first ") + QString::number(PreviewRendering::messageLimit) +
                           QStringLiteral(" messages; the export includes all)"));
  renderingSpinner_->setObjectName(QStringLiteral("previewRenderingSpinner"));

  auto* header = new QHBoxLayout;
  header->setContentsMargins(14, 8, 14, 8);
  // A nested layout would take the column's spacing of 0 from its parent.
  header->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
  header->addWidget(title_);
  header->addWidget(truncationNote_);
  header->addStretch(1);
  header->addWidget(renderingSpinner_);

  auto* waitingSpinner = new Spinner(Spinner::Size::regular, waiting_);
  waitingSpinner->setObjectName(QStringLiteral("previewWaitingSpinner"));
  auto* waitingLayout = new QVBoxLayout(waiting_);
  waitingLayout->addWidget(waitingSpinner, 0, Qt::AlignCenter);
  // The waiting page is the stack's first widget, so it is current until updateBody switches to a
  // viewer.
  body_->addWidget(waiting_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(header);
  layout->addWidget(style::divider(Qt::Horizontal, this));
  layout->addLayout(body_, 1);

  connect(&model_, &AppModel::previewPageCountChanged, this, &PreviewPane::updateHeader);
  connect(&model_, &AppModel::previewTruncatedChanged, this, &PreviewPane::updateHeader);
  connect(&model_, &AppModel::isRenderingPreviewChanged, this, &PreviewPane::updateHeader);
  connect(&model_, &AppModel::previewPDFChanged, this, &PreviewPane::updateBody);
  // Both are called once here so the pane shows the model's state before any signal arrives.
  updateHeader();
  updateBody();
}

void PreviewPane::updateHeader() {
  title_->setText(previewTitle(model_.previewPageCount()));
  truncationNote_->setVisible(model_.previewTruncated());
  renderingSpinner_->setVisible(model_.isRenderingPreview());
}

void PreviewPane::updateBody() {
  const std::optional<QByteArray>& pdf = model_.previewPDF();
  if (!pdf) {
    // The waiting page is made current before the viewer is removed, so the stack never has to
    // choose another page itself.
    body_->setCurrentWidget(waiting_);
    if (viewer_) {
      body_->removeWidget(viewer_);
      delete viewer_;
      viewer_ = nullptr;
    }
    return;
  }
  if (!viewer_) {
    // The model's initial page is read only here; later renderings reach the existing viewer,
    // which keeps the page being read.
    viewer_ = new PDFPreview(model_.previewInitialPage(), this);
    body_->addWidget(viewer_);
  }
  body_->setCurrentWidget(viewer_);
  // setData ignores bytes equal to those already loaded, so a repeated signal does not reload the
  // document.
  viewer_->setData(*pdf);
}

}  // namespace quorvel::app
