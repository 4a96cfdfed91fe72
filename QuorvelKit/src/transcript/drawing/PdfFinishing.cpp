#include "transcript/drawing/PdfFinishing.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <stdexcept>

#include "transcript/drawing/Archival.h"
#include "transcript/drawing/NewObjects.h"
#include "transcript/drawing/ObjectByObjectWriter.h"
#include "transcript/drawing/PictureText.h"
#include "transcript/drawing/QpdfDocuments.h"

namespace quorvel::pdf {

namespace {

// Gives each Figure of the structure tree its description, in the tree's
// order. cairo numbers the elements as it adds them, a parent before its
// children and in drawing order, so the order of their numbers, in which they
// are written, is the tree's depth-first order.
class FigureDescriber {
 public:
  explicit FigureDescriber(const std::vector<std::string>& descriptions) : descriptions_(descriptions) {}

  void describeIfFigure(QPDFObjectHandle& object) {
    if (!object.isDictionary() || !object.getKey("/S").isNameAndEquals("/Figure") ||
        !object.getKey("/Type").isNameAndEquals("/StructElem"))
      return;
    if (next_ < descriptions_.size()) {
      object.replaceKey("/Alt", QPDFObjectHandle::newUnicodeString(descriptions_[next_]));
    }
    ++next_;
  }

  // Throws std::runtime_error unless there were as many Figures as descriptions.
  void checkAllDescribed() const {
    if (next_ != descriptions_.size()) {
      throw std::runtime_error("the document has " + std::to_string(next_) + " tagged pictures, not " +
                               std::to_string(descriptions_.size()));
    }
  }

 private:
  const std::vector<std::string>& descriptions_;
  std::size_t next_ = 0;
};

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
  AddedObjects added(qpdf);
  PictureTextRewriter pictureText(qpdf, pictures, added);
  ObjectChanges changes;
  changes.changed = pictureText.touched();
  QPDFObjectHandle root = qpdf.getRoot();
  setOpeningAndLanguage(qpdf);
  // cairo counts the top of the outline like a closed entry, negative; the
  // outline dictionary's count is the number of entries shown, never below 0.
  QPDFObjectHandle outlines = root.getKey("/Outlines");
  if (outlines.isDictionary() && outlines.getKey("/Count").isInteger() && outlines.getKey("/Count").getIntValue() < 0) {
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(-outlines.getKey("/Count").getIntValue()));
  }
  QPDFObjectHandle info = qpdf.getTrailer().getKey("/Info");
  if (info.isDictionary()) info.replaceKey("/CreationDate", QPDFObjectHandle::newString(creationDate));
  if (archival) claimArchival(qpdf, added);
  for (QPDFObjectHandle object : {root, outlines, info, root.getKey("/Names")}) {
    if (object.isIndirect()) changes.changed.insert(object.getObjectID());
  }

  FigureDescriber figures(figureDescriptions);
  changes.markers = {"/Figure"};
  if (archival) changes.markers.push_back("/Interpolate");
  changes.change = [&](QPDFObjectHandle& object) {
    figures.describeIfFigure(object);
    pictureText.rewriteIfContent(object);
    if (archival) removeInterpolation(object);
  };
  writeObjectByObject(qpdf, {drawn.data(), drawn.size()}, finished, added, changes);
  figures.checkAllDescribed();
  pictureText.checkAllRewritten();
}

}  // namespace quorvel::pdf
