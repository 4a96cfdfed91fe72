// A PDF document written by cairo into a file: one media box for all pages,
// the information entries Title, Creator and Subject, pages in call order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/TemporaryFile.h"
#include "transcript/drawing/Canvas.h"
#include "transcript/drawing/PictureLog.h"

namespace quorvel::pdf {

struct DocumentInfo {
  std::string title;
  std::string creator;
  std::string subject;
};

class PdfDocument {
 public:
  // Opens the document, whose bytes go to `output` as cairo writes them (the
  // pages' content as each page ends, the rest when it is closed); `output`
  // must outlive this object. `isOpen()` tells whether that worked.
  PdfDocument(double pageWidth, double pageHeight, const DocumentInfo& info, detail::TemporaryFile& output);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  bool isOpen() const;
  // The canvas of the current page; the first page begins with the document.
  Canvas& page();
  // Ends the current page and begins the next one.
  void endPage();
  // Adds a bookmark under `parent` (kOutlineRoot or an id this returned) that
  // points at (x, y) in top-down coordinates of the page with 0-based index
  // `pageIndex`, which may be a page not drawn yet. Closed unless `open`.
  // Returns the bookmark's id.
  static constexpr int kOutlineRoot = 0;
  int addOutline(int parent, const std::string& title, int pageIndex, double x, double y, bool open);
  // The pictures drawn so far, one list per page in page order (the last for
  // the page being drawn until close()), for givePicturesTheirText.
  const std::vector<PagePictures>& pictures() const;
  // Finishes the document, whose bytes are then whole in the output file;
  // false when cairo failed. Call after the last `endPage()`. Throws
  // std::filesystem::filesystem_error when the file could not be written.
  bool close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvel::pdf
