/*
 * Reads PDF documents into libqpdf, either from a byte vector or from a read-only memory mapping
 * of a file, with warnings suppressed. Writing goes through one shared writer setup to one of
 * three sinks: memory, a file, or a byte counter that discards the output. Because all three use
 * the same settings, writtenSize reports exactly the length that writeToMemory would return. Flate
 * helpers compress or inflate raw stream bytes for callers that rewrite content.
 */
#include "transcript/drawing/QpdfDocuments.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Count.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "support/FileDescriptor.h"
#include "transcript/drawing/PdfFileOutput.h"

namespace quorvel::pdf {

namespace fs = std::filesystem;

namespace {

// The error code comes from the errno of the failing call, in the generic category, so a caller
// can compare it with std::errc values.
[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Every transcript file is written alike, wherever the bytes go.
void writeTranscriptFile(QPDFWriter& writer, bool archival) {
  if (archival) {
    writer.setNewlineBeforeEndstream(true);
    writer.setPreserveEncryption(false);
  }
  writer.setDeterministicID(true);
  // Preserve mode copies each stream with its existing filters rather than recompressing or
  // decoding it, so the output takes no extra CPU and holds no decoded copy.
  writer.setStreamDataMode(qpdf_s_preserve);
  writer.setObjectStreamMode(qpdf_o_disable);
  writer.write();
}

}  // namespace

void readFromMemory(QPDF& qpdf, const std::vector<std::uint8_t>& bytes, const char* description) {
  qpdf.setSuppressWarnings(true);
  qpdf.processMemoryFile(description, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

MappedFile::MappedFile(const fs::path& path) : path_(path) {
  // The descriptor is closed when the constructor returns; the mapping stays valid after the
  // close.
  const detail::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (!file) fail("Cannot open file", path, errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) fail("Cannot read file", path, errno);
  size_ = static_cast<std::size_t>(info.st_size);
  // mmap rejects a zero length, so an empty file keeps a null data pointer and a size of 0.
  if (size_ == 0) return;
  data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.get(), 0);
  if (data_ == MAP_FAILED) {
    data_ = nullptr;
    fail("Cannot read file", path, errno);
  }
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(data_, size_);
}

void readFromFile(QPDF& qpdf, const MappedFile& file) {
  qpdf.setSuppressWarnings(true);
  qpdf.processMemoryFile(file.path().c_str(), file.data(), file.size());
}

std::vector<std::uint8_t> writeToMemory(QPDF& qpdf, bool archival) {
  QPDFWriter writer(qpdf);
  writer.setOutputMemory();
  writeTranscriptFile(writer, archival);
  // getBuffer hands the Buffer to the caller, so the unique_ptr frees it once the bytes are copied
  // into the vector.
  const std::unique_ptr<Buffer> buffer(writer.getBuffer());
  const unsigned char* data = buffer->getBuffer();
  return std::vector<std::uint8_t>(data, data + buffer->getSize());
}

void writeToFile(QPDF& qpdf, bool archival, const fs::path& path) {
  PdfFileOutput output(path);
  QPDFWriter writer(qpdf);
  writer.setOutputPipeline(&output);
  writeTranscriptFile(writer, archival);
  output.close();
}

std::int64_t writtenSize(QPDF& qpdf, bool archival) {
  Pl_Discard discard;
  // Bytes pass through the counter into the discard sink, so only their number is kept.
  Pl_Count count("written size", &discard);
  QPDFWriter writer(qpdf);
  writer.setOutputPipeline(&count);
  writeTranscriptFile(writer, archival);
  return static_cast<std::int64_t>(count.getCount());
}

namespace {

std::shared_ptr<Buffer> throughFlate(const unsigned char* data, std::size_t size, Pl_Flate::action_e action) {
  Pl_Buffer result("Flate stream");
  Pl_Flate flate("Flate stream", &result, action);
  flate.write(data, size);
  // finish flushes the bytes zlib still holds; without it the result would be cut short.
  flate.finish();
  return result.getBufferSharedPointer();
}

}  // namespace

std::shared_ptr<Buffer> compressed(const unsigned char* data, std::size_t size) {
  return throughFlate(data, size, Pl_Flate::a_deflate);
}

std::shared_ptr<Buffer> inflated(const unsigned char* data, std::size_t size) {
  return throughFlate(data, size, Pl_Flate::a_inflate);
}

std::string_view bytesOf(const Buffer& buffer) {
  return {reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getSize()};
}

}  // namespace quorvel::pdf
