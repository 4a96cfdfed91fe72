/*
 * Moves whole PDFs between byte vectors and a QPDF object with libqpdf. readFromMemory loads
 * bytes, writeToMemory serializes with fixed writer settings, and compressedStream builds
 * Flate-compressed streams for a document being edited.
 */
#include "transcript/drawing/QpdfMemory.h"

#include <memory>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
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
  // getBuffer hands ownership of the output buffer to the caller; the unique_ptr frees it once its
  // bytes have been copied into the returned vector.
  const std::unique_ptr<Buffer> buffer(writer.getBuffer());
  const unsigned char* data = buffer->getBuffer();
  return std::vector<std::uint8_t>(data, data + buffer->getSize());
}

QPDFObjectHandle compressedStream(QPDF& qpdf, const unsigned char* data, std::size_t size) {
  Pl_Buffer compressed("compressed stream");
  Pl_Flate flate("compressed stream", &compressed, Pl_Flate::a_deflate);
  flate.write(data, size);
  // finish flushes the deflater, so the buffer holds the complete compressed data before it
  // becomes the stream's content.
  flate.finish();
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&qpdf);
  // The null decode parameters leave the Flate filter with no parameters.
  stream.replaceStreamData(compressed.getBufferSharedPointer(), QPDFObjectHandle::newName("/FlateDecode"),
                           QPDFObjectHandle::newNull());
  return stream;
}

}  // namespace quorvel::pdf
