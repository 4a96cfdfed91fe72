// RSMF::write into a folder already held open, for a writer that must not
// follow the folder's path again.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "QuorvelKit/RSMFWriter.h"
#include "support/FileWriting.h"

namespace quorvel::detail {

// RSMF::write with the file `fileName` (and its parts) inside `folder`: every
// file, the scratch folder and the existence checks go through the folder's
// descriptor, never its path, which only names the files in what is returned
// and in errors. Same results, errors and clean-up as RSMF::write.
std::vector<std::filesystem::path> writeRSMFInto(const OpenFolder& folder, const std::string& fileName,
                                                 const Conversation& conversation, const std::vector<Message>& messages,
                                                 const ExportResult& result, const ExportOptions& options,
                                                 const AttachmentCopies& copies, const SourceInfo& source,
                                                 const RSMF::Settings& settings);

}  // namespace quorvel::detail
