// Writing a zip archive with libzip: a text held in memory and files streamed
// from where they are, each opened only when its bytes are written.
#pragma once

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <list>
#include <string>

#include "support/ConfinedFile.h"

namespace quorvel::detail {

class ZipWriting {
 public:
  // Creates the archive `path`, which must not exist yet. Throws
  // std::filesystem::filesystem_error.
  explicit ZipWriting(const std::filesystem::path& path);
  // An archive not closed is discarded: nothing is written.
  ~ZipWriting();
  ZipWriting(const ZipWriting&) = delete;
  ZipWriting& operator=(const ZipWriting&) = delete;

  // Adds `text` as the entry `name` (UTF-8), deflated, modified at `modified`.
  void addText(const std::string& name, std::string text, std::time_t modified);

  // Adds the file at `source` as the entry `name` (UTF-8), stored as it is,
  // modified at `modified`. The file is opened through `confinement` when the
  // archive is closed, and must then still be a regular file of `size`
  // bytes inside its folder. The confinement must outlive the archive.
  // `beforeReading`, when set, is called as the file is opened; what it throws
  // stops the writing, and close throws it.
  void addFile(const std::string& name, const std::filesystem::path& source, std::int64_t size, std::time_t modified,
               const FolderConfinement& confinement, std::function<void()> beforeReading = {});

  // Writes the archive. Throws what a `beforeReading` threw, or
  // std::filesystem::filesystem_error naming the file that could not be read,
  // or the archive, with libzip's reason.
  void close();

 private:
  void added(zip_int64_t index, const std::string& name, zip_int32_t method, std::time_t modified);
  [[noreturn]] void fail(const std::string& what) const;

  std::filesystem::path path_;
  zip_t* archive_ = nullptr;
  // The texts stay here until the archive is written.
  std::list<std::string> texts_;
  // The first file a source could not open or read; empty while none failed.
  std::filesystem::path failedFile_;
  // What a `beforeReading` threw; libzip's frames are C and let nothing pass.
  std::exception_ptr stopped_;
};

}  // namespace quorvel::detail
