// Reading and writing whole PDF documents with libqpdf, from and to memory or
// files. Read from a file, a document's stream data stays in the file until it
// is written out, so neither end holds the document's bytes whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

class QPDF;
class QPDFObjectHandle;

namespace quorvel::pdf {

// Reads `bytes`, which must outlive `qpdf`, as a PDF; warnings are kept
// quiet. Throws std::runtime_error (QPDFExc) when it is not one.
void readFromMemory(QPDF& qpdf, const std::vector<std::uint8_t>& bytes, const char* description);

// Reads the file at `path`, which must stay unchanged while `qpdf` lives, as
// a PDF; warnings are kept quiet. Throws std::runtime_error (QPDFExc or a
// system error) when it cannot be opened or is not a PDF.
void readFromFile(QPDF& qpdf, const std::filesystem::path& path);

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

// A new stream of `qpdf` holding the `size` bytes at `data`, compressed with
// Flate (whose filter its dictionary names); not yet referred to anywhere.
QPDFObjectHandle compressedStream(QPDF& qpdf, const unsigned char* data, std::size_t size);

}  // namespace quorvel::pdf
