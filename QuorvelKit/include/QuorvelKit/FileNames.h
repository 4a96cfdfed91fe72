// The names of the files an export is made of: the export folder's own name,
// the copies of attachments and the parts of a divided PDF. The transcript
// prints what a copy will be called and the writer gives it that name, so the
// rules live here, below both. Stateless; every operation may be called from
// any thread. Text arguments may hold ill-formed UTF-8, which is replaced by
// U+FFFD in the results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Model.h"

namespace quorvel::FileNames {

// Turns any text into one file-name component that stays inside the folder it
// is made in. Each of / \ : ? % * | " < >, each line break and each control or
// format character becomes "-"; then blanks and tabs are trimmed from both
// ends; what is left is cut to its first 120 user-perceived characters (and,
// where those take more than 240 bytes of UTF-8, to the whole characters that
// fit, so that the name and the suffixes the writer adds stay within the
// 255-byte limit of Linux file systems). Never empty, never "." or "..": such
// names give "Export".
std::string sanitize(std::string_view text);

// The name of the copy of `attachment` in "attachments": the Bates number of
// the page index (or "page" without one) and attachmentCopyNameEnding, both
// sanitized. Within the name limit of sanitize whenever batesPrefixRefusal
// has no objection to these options.
std::string attachmentCopyName(const ExportOptions& options, std::optional<std::int64_t> pageIndex,
                               const Attachment& attachment);

// What follows the Bates number in the name of the copy of `attachment`; the
// same for every page, so the transcript prints it before pages are counted.
// It is sanitize("-" + rowID + "-" + displayName) where that fits behind the
// longest Bates number the options can give on a page (index 0 to INT_MAX)
// within 120 characters and 240 bytes. Otherwise the display name is cut at
// its end before its extension (the last "." and at most 16 characters after
// it, kept whole), or at its end when nothing of it fits beside the extension;
// a character longer than all the room there is (a letter under thousands of
// marks) is cut between its scalars. The row id is always kept. "-" + rowID
// alone when nothing of the display name fits.
std::string attachmentCopyNameEnding(const ExportOptions& options, const Attachment& attachment);

// Why these options cannot name the copies of these messages' attachments (of
// those with a file location): a sentence saying how many characters the Bates
// prefix may have, when the Bates number and the longest "-" + rowID alone
// pass the name limit; absent when every copy can be named.
std::optional<std::string> batesPrefixRefusal(const ExportOptions& options, const std::vector<Message>& messages);

// What marks part `part` (from 1) of `partCount`: " (part k of n)". It ends
// both the file name and the document title of a part.
std::string partSuffix(int part, int partCount);

// The file name of part `part` (from 1) of `partCount` of a file named `stem`
// + `extension` (".pdf", ".rsmf"): stem + partSuffix + extension, with the
// stem cut at a boundary of user-perceived characters where that is needed to
// keep the name within 255 bytes.
std::string partFileName(std::string_view stem, int part, int partCount, std::string_view extension);

// partFileName(pdfName, part, partCount, ".pdf").
std::string pdfPartName(std::string_view pdfName, int part, int partCount);

}  // namespace quorvel::FileNames
