#include "views/preview/PDFPreview.h"

#include <QPdfPageNavigator>
#include <algorithm>

namespace quorvel::app {

PDFPreview::PDFPreview(int initialPage, QWidget* parent) : QPdfView(parent), initialPage_(initialPage) {
  setObjectName(QStringLiteral("pdfPreview"));
  setPageMode(PageMode::MultiPage);
  setZoomMode(ZoomMode::FitToWidth);
  setFrameShape(QFrame::NoFrame);
  // The colour around the pages: the palette's dark shade, as under a page.
  viewport()->setBackgroundRole(QPalette::Dark);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

PDFPreview::~PDFPreview() {
  // The view lets go of the document before the document and then its buffer go.
  setDocument(nullptr);
}

int PDFPreview::currentPage() const {
  if (!document_ || document_->pageCount() < 1) return -1;
  return pageNavigator()->currentPage();
}

void PDFPreview::setData(const QByteArray& data) {
  if (loaded_ && *loaded_ == data) return;
  loaded_ = data;

  int target = initialPage_;
  if (document_ && document_->pageCount() > 0) target = pageNavigator()->currentPage();

  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(data);
  buffer->open(QIODevice::ReadOnly);
  auto document = std::make_unique<QPdfDocument>();
  document->load(buffer.get());

  const bool readable = document->status() == QPdfDocument::Status::Ready && document->pageCount() > 0;
  setDocument(readable ? document.get() : nullptr);
  // The old document is released before its buffer.
  document_.reset();
  buffer_.reset();
  if (!readable) return;
  buffer_ = std::move(buffer);
  document_ = std::move(document);

  const int page = std::clamp(target, 0, document_->pageCount() - 1);
  pageNavigator()->jump(page, {}, pageNavigator()->currentZoom());
}

}  // namespace quorvel::app
