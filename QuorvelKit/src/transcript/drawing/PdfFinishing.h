// The last pass every transcript PDF takes, through libqpdf: the document
// opens on its bookmarks, claims PDF/A-2b when asked, and its file identifier
// is derived from its content so that the same document always gives the same
// bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::pdf {

// The finished document, with `creationDate` (a PDF date, "D:20240115120000Z")
// in place of the writer's own clock reading, and made PDF/A-2b when
// `archival` (makeArchival). Throws std::runtime_error (libqpdf's QPDFExc)
// when `document` cannot be read as a PDF.
std::vector<std::uint8_t> finishDocument(const std::vector<std::uint8_t>& document, const std::string& creationDate,
                                         bool archival);

}  // namespace quorvel::pdf
