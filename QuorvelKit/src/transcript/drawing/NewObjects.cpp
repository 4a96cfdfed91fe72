/*
 * Makes new PDF objects in two ways. DocumentObjects goes through libqpdf's own calls.
 * AddedObjects hands out references numbered from the trailer's /Size and keeps each object aside
 * for writeObjectByObject. Each AddedObjects call reserves the next free number, so references
 * follow the order of added().
 */
#include "transcript/drawing/NewObjects.h"

#include <qpdf/QPDF.hh>

#include <stdexcept>

namespace quorvel::pdf {

QPDFObjectHandle DocumentObjects::stream(QPDFObjectHandle dictionary, std::string data) {
  QPDFObjectHandle made = QPDFObjectHandle::newStream(&document_, std::move(data));
  for (const std::string& key : dictionary.getKeys()) {
    // Every key but /Length is copied; the length comes from `data` when the stream is written.
    if (key != "/Length") made.getDict().replaceKey(key, dictionary.getKey(key));
  }
  return made;
}

QPDFObjectHandle DocumentObjects::object(QPDFObjectHandle object) { return document_.makeIndirectObject(object); }

AddedObjects::AddedObjects(QPDF& document) : document_(document) {
  QPDFObjectHandle size = document.getTrailer().getKey("/Size");
  // A /Size below 1 cannot number even the free object 0.
  if (!size.isInteger() || size.getIntValue() < 1) throw std::runtime_error("the document's trailer has no /Size");
  first_ = size.getIntValueAsInt();
}

QPDFObjectHandle AddedObjects::reference() {
  // With /Size 40, first_ is 40 and the third call reserves 42.
  const int number = first_ + static_cast<int>(added_.size());
  QPDFObjectHandle reference = document_.getObjectByID(number, 0);
  // Not null: a dictionary leaves out a key whose value is null.
  document_.replaceObject(number, 0, QPDFObjectHandle::newInteger(0));
  return reference;
}

QPDFObjectHandle AddedObjects::stream(QPDFObjectHandle dictionary, std::string data) {
  QPDFObjectHandle made = reference();
  added_.push_back({dictionary, true, std::move(data)});
  return made;
}

QPDFObjectHandle AddedObjects::object(QPDFObjectHandle object) {
  QPDFObjectHandle made = reference();
  added_.push_back({object, false, {}});
  return made;
}

}  // namespace quorvel::pdf
