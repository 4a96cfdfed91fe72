#include "transcript/drawing/QpdfMemory.h"

#include <memory>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace quorvel::pdf {

void readFromMemory(QPDF& qpdf, const std::vector<std::uint8_t>& bytes, const char* description) {
  qpdf.setSuppressWarnings(true);
  qpdf.processMemoryFile(description, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<std::uint8_t> writeToMemory(QPDF& qpdf, bool archival) {
  QPDFWriter writer(qpdf);
  writer.setOutputMemory();
  if (archival) {
    writer.setNewlineBeforeEndstream(true);
    writer.setPreserveEncryption(false);
  }
  writer.setDeterministicID(true);
  writer.setStreamDataMode(qpdf_s_preserve);
  writer.setObjectStreamMode(qpdf_o_disable);
  writer.write();
  const std::unique_ptr<Buffer> buffer(writer.getBuffer());
  const unsigned char* data = buffer->getBuffer();
  return std::vector<std::uint8_t>(data, data + buffer->getSize());
}

}  // namespace quorvel::pdf
