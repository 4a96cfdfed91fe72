// Reading and writing whole PDF documents with libqpdf, from and to memory or
// files. Read from a file, a document's stream data stays in the file until it
// is written out, so neither end holds the document's bytes whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

class Buffer;
class QPDF;
class QPDFObjectHandle;

namespace quorvel::pdf {

// Reads `bytes`, which must outlive `qpdf`, as a PDF; warnings are kept
// quiet. Throws std::runtime_error (QPDFExc) when it is not one.
void readFromMemory(QPDF& qpdf, const std::vector<std::uint8_t>& bytes, const char* description);

// A file mapped read-only into memory for libqpdf to parse: its pages are
// the kernel's clean file pages, read as they are touched and dropped under
// memory pressure, never a copy of the file. Unmapped when it goes.
class MappedFile {
 public:
  // Maps the file at `path`. Throws std::filesystem::filesystem_error.
  explicit MappedFile(const std::filesystem::path& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const char* data() const { return static_cast<const char*>(data_); }
  std::size_t size() const { return size_; }

 private:
  std::filesystem::path path_;
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// Reads `file`, which must outlive `qpdf` and stay unchanged, as a PDF;
// warnings are kept quiet. Throws std::runtime_error (QPDFExc) when it is not
// one. libqpdf seeks before nearly every read while it parses, which from a
// file is a system call each time; from the mapping it is none.
void readFromFile(QPDF& qpdf, const MappedFile& file);

// The document as bytes, written with a file identifier derived from its
// content (the same document always gives the same bytes), streams as they
// are and no object streams added. `archival` adds what PDF/A asks of the
// file's syntax: a newline before every "endstream", and no encryption.
std::vector<std::uint8_t> writeToMemory(QPDF& qpdf, bool archival);

// The same bytes written to the file at `path`, made or emptied first; stream
// data goes from the source to the file without being gathered. Throws
// std::filesystem::filesystem_error when the file cannot be opened or written
// (the errno of the failing call, EFBIG or ENOSPC on a full disk), and
// std::runtime_error when a stream of the source cannot be read.
void writeToFile(QPDF& qpdf, bool archival, const std::filesystem::path& path);

// The number of bytes writeToMemory would give, without keeping them.
std::int64_t writtenSize(QPDF& qpdf, bool archival);

// The `size` bytes at `data` compressed with Flate.
std::shared_ptr<Buffer> compressed(const unsigned char* data, std::size_t size);

// The `size` bytes at `data`, compressed with Flate, as they were before.
// Throws std::runtime_error when they are not Flate data.
std::shared_ptr<Buffer> inflated(const unsigned char* data, std::size_t size);

// The bytes `buffer` holds, valid while it lives.
std::string_view bytesOf(const Buffer& buffer);

}  // namespace quorvel::pdf
