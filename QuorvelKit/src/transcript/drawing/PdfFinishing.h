// The last pass every transcript PDF takes, through libqpdf: the document
// opens on its bookmarks, claims PDF/A-2b when asked, and its file identifier
// is derived from its content so that the same document always gives the same
// bytes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "transcript/drawing/PictureLog.h"

class QPDF;

namespace quorvel::pdf {

// Sets what every transcript file's catalog says of how to open and read it:
// the document opens on its bookmarks, shows its title rather than its file
// name, and its language is US English.
void setOpeningAndLanguage(QPDF& document);

// Writes to the file `finished` (made or emptied) the document of the file
// `document`, with `creationDate` (a PDF date, "D:20240115120000Z")
// in place of the writer's own clock reading, each Figure of the structure
// tree (in the tree's order) given the /Alt text of the same place in
// `figureDescriptions`, the pictures that stand for text given it
// (givePicturesTheirText with `pictures`, one list per page), and made
// PDF/A-2b when `archival` (makeArchival). The two files are never whole in
// memory: stream data goes from one to the other as it is written. Throws
// std::runtime_error (libqpdf's QPDFExc) when `document` cannot be read as a
// PDF, when the tree's Figures and the descriptions differ in number, and when
// the pages draw other pictures than `pictures` lists;
// std::filesystem::filesystem_error when `finished` cannot be written.
void finishDocument(const std::filesystem::path& document, const std::filesystem::path& finished,
                    const std::string& creationDate, bool archival,
                    const std::vector<std::string>& figureDescriptions = {},
                    const std::vector<PagePictures>& pictures = {});

}  // namespace quorvel::pdf
