#include "transcript/drawing/PdfFinishing.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <stdexcept>

#include "transcript/drawing/Archival.h"
#include "transcript/drawing/PictureText.h"
#include "transcript/drawing/QpdfDocuments.h"

namespace quorvel::pdf {

namespace {

// Depth first, which is the order cairo adds elements in as they are drawn.
void collectFigures(QPDFObjectHandle element, std::vector<QPDFObjectHandle>& figures) {
  if (element.isArray()) {
    for (int i = 0; i < element.getArrayNItems(); ++i) collectFigures(element.getArrayItem(i), figures);
    return;
  }
  if (!element.isDictionary()) return;
  // Marked-content and object references carry a /Type; structure elements
  // carry a role.
  if (!element.getKey("/S").isName()) return;
  if (element.getKey("/S").getName() == "/Figure") figures.push_back(element);
  collectFigures(element.getKey("/K"), figures);
}

void describeFigures(QPDF& document, const std::vector<std::string>& descriptions) {
  std::vector<QPDFObjectHandle> figures;
  QPDFObjectHandle tree = document.getRoot().getKey("/StructTreeRoot");
  if (tree.isDictionary()) collectFigures(tree.getKey("/K"), figures);
  if (figures.size() != descriptions.size()) {
    throw std::runtime_error("the document has " + std::to_string(figures.size()) + " tagged pictures, not " +
                             std::to_string(descriptions.size()));
  }
  for (std::size_t i = 0; i < figures.size(); ++i) {
    figures[i].replaceKey("/Alt", QPDFObjectHandle::newUnicodeString(descriptions[i]));
  }
}

}  // namespace

void setOpeningAndLanguage(QPDF& document) {
  QPDFObjectHandle root = document.getRoot();
  // Courts that want bookmarks want the file to open on them.
  root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
  root.replaceKey("/Lang", QPDFObjectHandle::newString("en-US"));
  QPDFObjectHandle preferences = QPDFObjectHandle::newDictionary();
  preferences.replaceKey("/DisplayDocTitle", QPDFObjectHandle::newBool(true));
  root.replaceKey("/ViewerPreferences", preferences);
}

void finishDocument(const std::filesystem::path& document, const std::filesystem::path& finished,
                    const std::string& creationDate, bool archival, const std::vector<std::string>& figureDescriptions,
                    const std::vector<PagePictures>& pictures) {
  const MappedFile drawn(document);
  QPDF qpdf;
  readFromFile(qpdf, drawn);
  setOpeningAndLanguage(qpdf);
  describeFigures(qpdf, figureDescriptions);
  givePicturesTheirText(qpdf, pictures);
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
  writeToFile(qpdf, archival, finished);
}

}  // namespace quorvel::pdf
