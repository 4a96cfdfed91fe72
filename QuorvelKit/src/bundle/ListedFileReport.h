// The verification report over files reached through an opener of the
// caller's, so that the writer hashes what it wrote through the export folder
// it holds open, never by a path that may lead elsewhere by then.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "QuorvelKit/ExportBundle.h"
#include "support/FileDescriptor.h"

namespace quorvel::detail {

// Opens one listed file for reading; throws std::filesystem::filesystem_error
// when it cannot.
using ListedFileOpener = std::function<FileDescriptor(const ExportBundle::ListedFile&)>;

// ExportBundle::verificationReport, with each listed file read through
// `open`. A file that is not a regular file is listed with size 0.
// `betweenChunks`, when set, is called between the chunks each file is hashed
// in (Hashing::sha256Hex).
std::string verificationReport(const std::vector<ExportBundle::ListedFile>& files, const ExportResult& result,
                               const ExportBundle::ReportFacts& facts, const ListedFileOpener& open,
                               const std::function<void(std::size_t hashed)>& onFileHashed,
                               const std::function<void()>& betweenChunks = {});

}  // namespace quorvel::detail
