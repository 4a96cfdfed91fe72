#include "transcript/drawing/PdfFinishing.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "transcript/drawing/Archival.h"
#include "transcript/drawing/QpdfMemory.h"

namespace quorvel::pdf {

void setOpeningAndLanguage(QPDF& document) {
  QPDFObjectHandle root = document.getRoot();
  // Courts that want bookmarks want the file to open on them.
  root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
  root.replaceKey("/Lang", QPDFObjectHandle::newString("en-US"));
  QPDFObjectHandle preferences = QPDFObjectHandle::newDictionary();
  preferences.replaceKey("/DisplayDocTitle", QPDFObjectHandle::newBool(true));
  root.replaceKey("/ViewerPreferences", preferences);
}

std::vector<std::uint8_t> finishDocument(const std::vector<std::uint8_t>& document, const std::string& creationDate,
                                         bool archival) {
  QPDF qpdf;
  readFromMemory(qpdf, document, "transcript");
  setOpeningAndLanguage(qpdf);
  QPDFObjectHandle root = qpdf.getRoot();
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
