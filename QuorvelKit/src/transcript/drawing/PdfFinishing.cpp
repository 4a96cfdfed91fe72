#include "transcript/drawing/PdfFinishing.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "transcript/drawing/Archival.h"
#include "transcript/drawing/QpdfMemory.h"

namespace quorvel::pdf {

std::vector<std::uint8_t> finishDocument(const std::vector<std::uint8_t>& document, const std::string& creationDate,
                                         bool archival) {
  QPDF qpdf;
  readFromMemory(qpdf, document, "transcript");
  // Courts that want bookmarks want the file to open on them.
  QPDFObjectHandle root = qpdf.getRoot();
  root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
  // cairo counts the top of the outline like a closed entry, negative; the
  // outline dictionary's count is the number of entries shown, never below 0.
  QPDFObjectHandle outlines = root.getKey("/Outlines");
  if (outlines.isDictionary() && outlines.getKey("/Count").isInteger() && outlines.getKey("/Count").getIntValue() < 0) {
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(-outlines.getKey("/Count").getIntValue()));
  }
  QPDFObjectHandle info = qpdf.getTrailer().getKey("/Info");
  if (info.isDictionary()) info.replaceKey("/CreationDate", QPDFObjectHandle::newString(creationDate));
  if (archival) makeArchival(qpdf);
  return writeToMemory(qpdf, archival);
}

}  // namespace quorvel::pdf
