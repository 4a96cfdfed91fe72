// Reading and writing whole PDF documents in memory with libqpdf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class QPDF;
class QPDFObjectHandle;

namespace quorvel::pdf {

// Reads `bytes`, which must outlive `qpdf`, as a PDF; warnings are kept
// quiet. Throws std::runtime_error (QPDFExc) when it is not one.
void readFromMemory(QPDF& qpdf, const std::vector<std::uint8_t>& bytes, const char* description);

// The document as bytes, written with a file identifier derived from its
// content (the same document always gives the same bytes), streams as they
// are and no object streams added. `archival` adds what PDF/A asks of the
// file's syntax: a newline before every "endstream", and no encryption.
std::vector<std::uint8_t> writeToMemory(QPDF& qpdf, bool archival);

// A new stream of `qpdf` holding the `size` bytes at `data`, compressed with
// Flate (whose filter its dictionary names); not yet referred to anywhere.
QPDFObjectHandle compressedStream(QPDF& qpdf, const unsigned char* data, std::size_t size);

}  // namespace quorvel::pdf
