// The end of a libqpdf pipeline that is a file: written in 1 MiB pieces, its
// failures come out as the platform's file errors with their errno rather
// than as libqpdf's text.
#pragma once

#include <qpdf/Pipeline.hh>

#include <filesystem>
#include <vector>

#include "support/FileDescriptor.h"

namespace quorvel::pdf {

class PdfFileOutput : public Pipeline {
 public:
  // Makes or empties the file at `path`. Throws
  // std::filesystem::filesystem_error when it cannot be opened.
  explicit PdfFileOutput(const std::filesystem::path& path);

  // Throw std::filesystem::filesystem_error (the errno of the failing call,
  // EFBIG or ENOSPC on a full disk) when the file cannot be written.
  void write(const unsigned char* data, size_t length) override;
  // libqpdf may write again after finish(), so the file stays open.
  void finish() override;
  // Writes what is pending and closes the file.
  void close();

 private:
  void flush();
  void check(int error) const;

  std::filesystem::path path_;
  detail::FileDescriptor file_;
  std::vector<char> buffer_;
};

}  // namespace quorvel::pdf
