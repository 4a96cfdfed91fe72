// Dividing a finished transcript PDF into consecutive files that each stay
// within a size limit, as electronic filing systems require of a long
// exhibit. Pages are moved whole: every page keeps its page number and Bates
// number, and each file carries the bookmarks of its own pages.
//
// Stateless; every operation may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvelKit/ExportOptions.h"

namespace quorvel {

// One file of a divided PDF.
struct PDFPart {
  std::vector<std::uint8_t> pdf;  // the whole file
  int firstPage = 0;              // index of its first page in the whole document (0 is the cover)
  int pageCount = 0;
  std::string firstBates;  // Bates numbers of its first and last page
  std::string lastBates;

  bool operator==(const PDFPart&) const = default;
};

// A page that takes more than the limit even in a file of its own, so that no
// division can keep every file within it. what() names the page, its size and
// the limit, why the page is large (its photos when it holds one, otherwise
// the fonts of the writing systems on it) and the ways out.
class PageTooLargeError : public std::runtime_error {
 public:
  PageTooLargeError(int pageIndex, const std::string& bates, std::int64_t pageBytes, std::int64_t limitBytes,
                    bool holdsPhoto);

  int pageIndex;           // 0 is the cover
  std::int64_t pageBytes;  // size of a file holding that page alone
  std::int64_t limitBytes;
  bool holdsPhoto;  // the page shows a photo (emoji pictures do not count)
};

namespace PDFParts {

// The rendered PDF of `whole` in as few consecutive files as keep each within
// `maxBytes` bytes, each part as large as the limit allows, in order. When the
// whole PDF fits, one part that is `whole.pdf` unchanged. When only its
// rewriting (the form every part takes, a few percent smaller than the
// renderer's own) fits, one part that is that rewriting, with the whole's
// title. Otherwise each part's document title is the whole's + " (part k of
// n)", it opens on its bookmarks (those of its pages: a month whose first day
// lies in an earlier part points at its first day in this one) and its bytes
// depend on its content alone.
//
// Throws PageTooLargeError when one page alone exceeds the limit,
// std::invalid_argument when `maxBytes` is not positive, and std::runtime_error
// when `whole.pdf` is not a readable PDF.
std::vector<PDFPart> split(const ExportResult& whole, const ExportOptions& options, std::int64_t maxBytes);

// The file each part of a division goes to: part `part` of `partCount`, from 1.
using PartFileNamer = std::function<std::filesystem::path(int part, int partCount)>;

// The same division of the finished PDF in the file `whole`, the document of
// `result` (whose `pdf` may be empty), read from the file as it is needed
// rather than whole. When it fits, nothing is written and the one part is
// the whole file unchanged; otherwise each part, the one rewritten document
// included, is written to the file
// `partFile` names (made, or emptied when it exists), in order. The parts
// returned hold no bytes. Throws as the other split does, and
// std::filesystem::filesystem_error when a file cannot be read or written;
// part files written before a failure are the caller's to remove.
std::vector<PDFPart> split(const std::filesystem::path& whole, const ExportResult& result, const ExportOptions& options,
                           std::int64_t maxBytes, const PartFileNamer& partFile);

// The document title of one part: title + " (part k of n)".
std::string partTitle(std::string_view title, int part, int partCount);

// A byte count in decimal megabytes (1 MB = 1,000,000 bytes) with at most two
// decimals and no trailing zeros, and " MB": "25 MB", "0.5 MB", "12.35 MB".
std::string megabytes(std::int64_t bytes);

}  // namespace PDFParts
}  // namespace quorvel
