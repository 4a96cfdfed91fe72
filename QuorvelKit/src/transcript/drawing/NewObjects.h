// Ways to add objects to a libqpdf document. libqpdf's own (makeIndirectObject,
// newStream) first reads every object of the document to look for broken
// references, which for a transcript of a million structure elements holds
// them all in memory at once; a document written object by object instead
// takes its new objects as AddedObjects, written after its own.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <string>
#include <vector>

class QPDF;

namespace quorvel::pdf {

class NewObjects {
 public:
  virtual ~NewObjects() = default;
  // A reference to a new stream with the entries of `dictionary` (direct;
  // /Length is set when it is written) and `data` as its data as stored
  // (already compressed when `dictionary` names a filter).
  virtual QPDFObjectHandle stream(QPDFObjectHandle dictionary, std::string data) = 0;
  // A reference to a new object holding `object` (direct).
  virtual QPDFObjectHandle object(QPDFObjectHandle object) = 0;
};

// New objects of the document itself, made by libqpdf.
class DocumentObjects final : public NewObjects {
 public:
  explicit DocumentObjects(QPDF& document) : document_(document) {}
  QPDFObjectHandle stream(QPDFObjectHandle dictionary, std::string data) override;
  QPDFObjectHandle object(QPDFObjectHandle object) override;

 private:
  QPDF& document_;
};

// New objects numbered after the document's own (from its trailer's /Size),
// which writeObjectByObject writes after them. The document refers to each
// through a stand-in number of libqpdf's that is never read, so nothing else
// of the document is read to add them.
class AddedObjects final : public NewObjects {
 public:
  // Throws std::runtime_error when the trailer of `document` has no /Size.
  explicit AddedObjects(QPDF& document);
  QPDFObjectHandle stream(QPDFObjectHandle dictionary, std::string data) override;
  QPDFObjectHandle object(QPDFObjectHandle object) override;

  // The number of the first added object: one past the document's own.
  int firstNumber() const { return first_; }
  struct Added {
    QPDFObjectHandle object;  // the dictionary of a stream
    bool isStream = false;
    std::string data;
  };
  // The added objects, numbered from firstNumber() on.
  const std::vector<Added>& added() const { return added_; }

 private:
  QPDFObjectHandle reference();

  QPDF& document_;
  int first_ = 0;
  std::vector<Added> added_;
};

}  // namespace quorvel::pdf
