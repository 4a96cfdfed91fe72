// A PDF document written by cairo into memory: one media box for all pages,
// the information entries Title, Creator, Subject and CreationDate, pages in
// call order.
#pragma once

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "transcript/surface/Canvas.h"

namespace quorvel::pdf {

struct DocumentInfo {
  std::string title;
  std::string creator;
  std::string subject;
  // ISO 8601 date-time of the CreationDate entry ("2024-03-05T14:07:09Z");
  // empty leaves cairo to write the current time.
  std::string creationDate;
};

class PdfDocument {
 public:
  // Opens the document; `isOpen()` tells whether that worked.
  PdfDocument(double pageWidth, double pageHeight, const DocumentInfo& info);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  bool isOpen() const;
  // The canvas of the current page; the first page begins with the document.
  Canvas& page();
  // Ends the current page and begins the next one.
  void endPage();
  // Finishes the document and returns its bytes; empty when cairo failed.
  // Call after the last `endPage()`.
  std::vector<std::uint8_t> close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvel::pdf
