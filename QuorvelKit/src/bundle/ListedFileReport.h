// The verification report over files reached through an opener of the
// caller's, so that the writer hashes what it wrote through the export folder
// it holds open, never by a path that may lead elsewhere by then.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QuorvelKit/ExportBundle.h"
#include "support/FileDescriptor.h"

namespace quorvel::detail {

// Opens one listed file for reading; throws std::filesystem::filesystem_error
// when it cannot.
using ListedFileOpener = std::function<FileDescriptor(const ExportBundle::ListedFile&)>;

// One row of the report's table of files.
struct ListedRow {
  std::string name;
  std::uintmax_t size = 0;
  std::string sha256;
};

// The row of one file already opened (`opened`); a file that is not a
// regular file gets size 0. `betweenChunks` as Hashing::sha256Hex takes it.
// Throws std::filesystem::filesystem_error when it cannot be read.
ListedRow listedRow(const ExportBundle::ListedFile& file, const FileDescriptor& opened,
                    const std::function<void()>& betweenChunks = {});

// The rows of `files` in order, each read through `open` and hashed; a file
// that is not a regular file gets size 0. `onFileHashed`, when set, is called
// with the count hashed so far (from `alreadyHashed` on) after each one;
// `betweenChunks`, when set, between the chunks each file is hashed in
// (Hashing::sha256Hex), and may throw to stop.
// Throws std::filesystem::filesystem_error when one cannot be read.
std::vector<ListedRow> hashListedFiles(const std::vector<ExportBundle::ListedFile>& files, const ListedFileOpener& open,
                                       const std::function<void(std::size_t hashed)>& onFileHashed,
                                       std::size_t alreadyHashed = 0, const std::function<void()>& betweenChunks = {});

// The text of verification.txt over rows already hashed.
std::string verificationReportText(const std::vector<ListedRow>& rows, const ExportResult& result,
                                   const ExportBundle::ReportFacts& facts);

}  // namespace quorvel::detail
