/*
 * Collects bytes in a 1 MiB buffer and writes them to the descriptor through writeAll. Any nonzero
 * error from writing or closing becomes a filesystem_error naming the path.
 */
#include "transcript/drawing/PdfFileOutput.h"

#include <fcntl.h>

#include <system_error>

#include "support/FileWriting.h"

namespace quorvel::pdf {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPiece = 1 << 20;

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

PdfFileOutput::PdfFileOutput(const fs::path& path)
    : Pipeline("PDF file", nullptr),
      path_(path),
      file_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644)) {
  if (!file_) fail("Cannot open file", path_, errno);
  buffer_.reserve(kPiece);
}

void PdfFileOutput::write(const unsigned char* data, size_t length) {
  // Flushing first keeps bytes in order. With 600 KiB pending and 500 KiB coming, the 600 KiB go
  // out and the 500 KiB are buffered.
  if (buffer_.size() + length > kPiece) flush();
  if (length >= kPiece) {
    check(detail::writeAll(file_.get(), {reinterpret_cast<const char*>(data), length}));
  } else {
    buffer_.insert(buffer_.end(), data, data + length);
  }
}

void PdfFileOutput::finish() { flush(); }

void PdfFileOutput::close() {
  flush();
  // Pending bytes go out before the close, so a failing close is reported as well.
  check(file_.close());
}

void PdfFileOutput::flush() {
  check(detail::writeAll(file_.get(), {buffer_.data(), buffer_.size()}));
  buffer_.clear();
}

void PdfFileOutput::check(int error) const {
  if (error != 0) fail("Cannot write file", path_, error);
}

}  // namespace quorvel::pdf
