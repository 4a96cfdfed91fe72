// The embedded PDF viewer of the preview: all pages in one vertical scroll,
// scaled to the view's width. It is fed whole PDF documents as bytes; a newer
// rendering replaces the document and keeps the reader on the page they were
// reading, and the same bytes again change nothing.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>
#include <QPdfView>
#include <memory>
#include <optional>

namespace quorvel::app {

class PDFPreview : public QPdfView {
  Q_OBJECT

 public:
  // `initialPage` is the zero-based page shown when the viewer shows no page yet.
  explicit PDFPreview(int initialPage, QWidget* parent = nullptr);
  ~PDFPreview() override;

  // Shows `data`: nothing happens when it equals the bytes already loaded;
  // otherwise the new document opens on the page being read (or the initial
  // page for the first document), clamped to its last page. Bytes that are not
  // a readable PDF leave the viewer empty, without a message.
  void setData(const QByteArray& data);

  // The zero-based page being read, or -1 without a document.
  int currentPage() const;
  // The document shown, if any.
  QPdfDocument* shownDocument() const { return document_.get(); }

  // No size of its own: the surrounding layout alone decides it.
  QSize sizeHint() const override { return {0, 0}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 private:
  int initialPage_;
  // The bytes loaded into the viewer, compared with the next ones.
  std::optional<QByteArray> loaded_;
  // The buffer is declared first so that it outlives the document reading it.
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QPdfDocument> document_;
};

}  // namespace quorvel::app
