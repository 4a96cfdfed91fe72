// Dividing a finished PDF at page boundaries with libqpdf's object interface.
#include "QuorvelKit/PDFParts.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFOutlineObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "QuorvelKit/FileNames.h"
#include "transcript/drawing/Archival.h"
#include "transcript/drawing/PdfFinishing.h"
#include "transcript/drawing/QpdfDocuments.h"

namespace quorvel {

namespace {

// 1234567 as "1,234,567" (sizes are never negative).
std::string withThousands(std::int64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string pageTooLargeText(int pageIndex, const std::string& bates, std::int64_t pageBytes, std::int64_t limitBytes,
                             bool holdsPhoto) {
  return "Page " + std::to_string(pageIndex + 1) + " (" + bates + ") takes " + PDFParts::megabytes(pageBytes) + " (" +
         withThousands(pageBytes) + " bytes) in a PDF file of its own, more than the limit of " +
         PDFParts::megabytes(limitBytes) + " (" + withThousands(limitBytes) + " bytes) for each file, " +
         (holdsPhoto ? "so it cannot be filed. Turn off photos, or choose a larger limit."
                     : "because of the fonts it needs for the writing systems on it. Choose a larger limit.");
}

// Emoji reach the page as pictures of at most a few dozen pixels, drawn at the
// size of the text; a photo's thumbnail is larger than this on its longer side
// unless its original is smaller, and then it is not what makes a page large.
constexpr long long kLargestEmojiPixels = 64;

// Whether the page shows a photo: an image, on the page or in a form it draws,
// larger on its longer side than any emoji picture.
bool holdsPhoto(QPDFPageObjectHelper page) {
  bool found = false;
  page.forEachImage(true, [&found](QPDFObjectHandle& image, QPDFObjectHandle&, const std::string&) {
    QPDFObjectHandle dictionary = image.getDict();
    const auto side = [&dictionary](const char* key) {
      QPDFObjectHandle value = dictionary.getKey(key);
      return value.isInteger() ? value.getIntValue() : 0;
    };
    if (std::max(side("/Width"), side("/Height")) > kLargestEmojiPixels) found = true;
  });
  return found;
}

// One bookmark of the whole document: where it points (a page index and the
// rest of its destination, such as /XYZ left top zoom) and what it holds.
struct Bookmark {
  std::string title;
  int page = 0;
  std::vector<QPDFObjectHandle> view;
  bool open = false;
  std::vector<Bookmark> children;
};

// A scalar of a destination, made anew so that it belongs to no document.
QPDFObjectHandle copyScalar(QPDFObjectHandle value) {
  if (value.isInteger()) return QPDFObjectHandle::newInteger(value.getIntValue());
  if (value.isReal()) return QPDFObjectHandle::newReal(value.getRealValue());
  if (value.isName()) return QPDFObjectHandle::newName(value.getName());
  return QPDFObjectHandle::newNull();
}

std::vector<Bookmark> readBookmarks(std::vector<QPDFOutlineObjectHelper> items,
                                    const std::map<QPDFObjGen, int>& pageIndex) {
  std::vector<Bookmark> bookmarks;
  for (QPDFOutlineObjectHelper& item : items) {
    Bookmark bookmark;
    bookmark.title = item.getTitle();
    bookmark.open = item.getCount() > 0;
    bookmark.children = readBookmarks(item.getKids(), pageIndex);
    QPDFObjectHandle destination = item.getDest();
    const auto page = destination.isArray() && destination.getArrayNItems() > 0
                          ? pageIndex.find(destination.getArrayItem(0).getObjGen())
                          : pageIndex.end();
    if (page == pageIndex.end()) {
      // Nowhere to point in a part: the children, if any, stand in its place.
      for (Bookmark& child : bookmark.children) bookmarks.push_back(std::move(child));
      continue;
    }
    bookmark.page = page->second;
    for (int i = 1; i < destination.getArrayNItems(); ++i) {
      bookmark.view.push_back(copyScalar(destination.getArrayItem(i)));
    }
    bookmarks.push_back(std::move(bookmark));
  }
  return bookmarks;
}

// The bookmarks of pages [first, end): one whose page lies outside keeps its
// place when some of its children lie inside, pointing where the first of
// them points.
std::vector<Bookmark> bookmarksWithin(const std::vector<Bookmark>& bookmarks, int first, int end) {
  std::vector<Bookmark> kept;
  for (const Bookmark& bookmark : bookmarks) {
    std::vector<Bookmark> children = bookmarksWithin(bookmark.children, first, end);
    const bool inside = bookmark.page >= first && bookmark.page < end;
    if (!inside && children.empty()) continue;
    Bookmark copy{bookmark.title, bookmark.page, bookmark.view, bookmark.open, std::move(children)};
    if (!inside) {
      copy.page = copy.children.front().page;
      copy.view = copy.children.front().view;
    }
    kept.push_back(std::move(copy));
  }
  return kept;
}

// Entries a viewer shows with `bookmarks` at the top level, opened ones'
// children included.
int visibleCount(const std::vector<Bookmark>& bookmarks) {
  int count = 0;
  for (const Bookmark& bookmark : bookmarks) count += 1 + (bookmark.open ? visibleCount(bookmark.children) : 0);
  return count;
}

// Makes the outline items of `bookmarks` under `parent` in `part`, whose page
// objects for the whole document's pages from `firstPage` are `pages`.
void writeBookmarks(QPDF& part, QPDFObjectHandle parent, const std::vector<Bookmark>& bookmarks,
                    const std::vector<QPDFPageObjectHelper>& pages, int firstPage) {
  std::vector<QPDFObjectHandle> items;
  for (const Bookmark& bookmark : bookmarks) {
    QPDFObjectHandle destination = QPDFObjectHandle::newArray();
    destination.appendItem(pages[static_cast<std::size_t>(bookmark.page - firstPage)].getObjectHandle());
    for (const QPDFObjectHandle& value : bookmark.view) destination.appendItem(copyScalar(value));
    QPDFObjectHandle item = part.makeIndirectObject(QPDFObjectHandle::newDictionary());
    item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(bookmark.title));
    item.replaceKey("/Parent", parent);
    item.replaceKey("/Dest", destination);
    if (!bookmark.children.empty()) {
      writeBookmarks(part, item, bookmark.children, pages, firstPage);
      const int visible = visibleCount(bookmark.children);
      item.replaceKey("/Count", QPDFObjectHandle::newInteger(bookmark.open ? visible : -visible));
    }
    items.push_back(item);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) items[i].replaceKey("/Prev", items[i - 1]);
    if (i + 1 < items.size()) items[i].replaceKey("/Next", items[i + 1]);
  }
  if (!items.empty()) {
    parent.replaceKey("/First", items.front());
    parent.replaceKey("/Last", items.back());
  }
}

// The whole document, read once, from which the parts are made.
class Splitter {
 public:
  // `read` reads the whole document into the QPDF it is given.
  explicit Splitter(const std::function<void(QPDF&)>& read) {
    read(whole_);
    pages_ = QPDFPageDocumentHelper(whole_).getAllPages();
    std::map<QPDFObjGen, int> pageIndex;
    for (std::size_t i = 0; i < pages_.size(); ++i)
      pageIndex[pages_[i].getObjectHandle().getObjGen()] = static_cast<int>(i);
    QPDFOutlineDocumentHelper outlines(whole_);
    bookmarks_ = readBookmarks(outlines.getTopLevelOutlines(), pageIndex);
    info_ = whole_.getTrailer().getKey("/Info");
    if (info_.isDictionary() && info_.getKey("/Title").isString()) title_ = info_.getKey("/Title").getUTF8Value();
  }

  int pageCount() const { return static_cast<int>(pages_.size()); }

  bool pageHoldsPhoto(int page) const { return holdsPhoto(pages_[static_cast<std::size_t>(page)]); }

  // The document of pages [first, end) with the given document title, PDF/A-2b
  // when `archival`, to be written with `archival` as well.
  std::unique_ptr<QPDF> part(int first, int end, const std::string& title, bool archival) {
    auto made = std::make_unique<QPDF>();
    QPDF& part = *made;
    part.emptyPDF();
    QPDFPageDocumentHelper partPages(part);
    for (int i = first; i < end; ++i) partPages.addPage(pages_[static_cast<std::size_t>(i)], false);
    const std::vector<QPDFPageObjectHelper> pages = partPages.getAllPages();
    // A part is untagged: the whole document's structure tree is not carried
    // over, so its pages point into no tree.
    for (QPDFPageObjectHelper page : pages) page.getObjectHandle().removeKey("/StructParents");

    QPDFObjectHandle info = part.makeIndirectObject(QPDFObjectHandle::newDictionary());
    if (info_.isDictionary()) {
      for (const std::string& key : info_.getKeys()) {
        QPDFObjectHandle value = info_.getKey(key);
        if (value.isString()) info.replaceKey(key, QPDFObjectHandle::newString(value.getStringValue()));
      }
    }
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
    part.getTrailer().replaceKey("/Info", info);

    QPDFObjectHandle root = part.getRoot();
    pdf::setOpeningAndLanguage(part);
    const std::vector<Bookmark> bookmarks = bookmarksWithin(bookmarks_, first, end);
    if (!bookmarks.empty()) {
      QPDFObjectHandle outlines = part.makeIndirectObject(QPDFObjectHandle::newDictionary());
      outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
      writeBookmarks(part, outlines, bookmarks, pages, first);
      outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(visibleCount(bookmarks)));
      root.replaceKey("/Outlines", outlines);
    }
    if (archival) pdf::makeArchival(part);
    return made;
  }

  // The size of the file of pages [first, end).
  std::int64_t partSize(int first, int end, const std::string& title, bool archival) {
    return pdf::writtenSize(*part(first, end, title, archival), archival);
  }

  const std::string& title() const { return title_; }

 private:
  QPDF whole_;
  std::vector<QPDFPageObjectHelper> pages_;
  std::vector<Bookmark> bookmarks_;
  QPDFObjectHandle info_;
  std::string title_;
};

PDFPart makePart(std::vector<std::uint8_t> bytes, int first, int end, const ExportOptions& options) {
  return PDFPart{std::move(bytes), first, end - first, options.batesNumber(first), options.batesNumber(end - 1)};
}

void checkMeasured(std::int64_t size, std::int64_t maxBytes) {
  if (size > maxBytes) throw std::runtime_error("a part of the PDF came out larger than it was measured");
}

// Makes one part: pages [first, end) as part k of n (from 1), from `part`, or
// the whole document unchanged when `part` is null.
using PartMaker = std::function<PDFPart(QPDF* part, int first, int end, int k, int n, std::int64_t maxBytes)>;

// The division of split(), for a whole document of `wholeSize` bytes and
// `wholePages` pages that `read` reads.
std::vector<PDFPart> divide(std::int64_t wholeSize, int wholePages, const ExportOptions& options, std::int64_t maxBytes,
                            const std::function<void(QPDF&)>& read, const PartMaker& make) {
  if (maxBytes <= 0) throw std::invalid_argument("the PDF size limit must be more than 0 bytes");
  const auto fits = [maxBytes](std::int64_t size) { return size <= maxBytes; };
  if (fits(wholeSize)) return {make(nullptr, 0, wholePages, 1, 1, maxBytes)};

  Splitter splitter(read);
  const int pageCount = splitter.pageCount();
  // Parts are measured with the longest title any of them can get, so that
  // the final titles, with fewer or as many digits, never make one larger.
  const std::string widestTitle = PDFParts::partTitle(splitter.title(), pageCount, pageCount);

  std::vector<std::pair<int, int>> ranges;
  for (int first = 0; first < pageCount;) {
    const std::int64_t single = splitter.partSize(first, first + 1, widestTitle, options.archivalPDF);
    if (!fits(single)) {
      throw PageTooLargeError(first, options.batesNumber(first), single, maxBytes, splitter.pageHoldsPhoto(first));
    }
    // The largest end that fits: double the pages while they fit, then halve
    // the gap between the last end that fitted and the first that did not.
    int good = first + 1;
    int bad = pageCount + 1;
    for (int step = 1; good < pageCount;) {
      const int probe = std::min(first + 2 * step, pageCount);
      if (!fits(splitter.partSize(first, probe, widestTitle, options.archivalPDF))) {
        bad = probe;
        break;
      }
      good = probe;
      step *= 2;
    }
    while (bad - good > 1 && good < pageCount) {
      const int middle = good + (bad - good) / 2;
      if (fits(splitter.partSize(first, middle, widestTitle, options.archivalPDF))) {
        good = middle;
      } else {
        bad = middle;
      }
    }
    ranges.emplace_back(first, good);
    first = good;
  }

  std::vector<PDFPart> parts;
  const int partCount = static_cast<int>(ranges.size());
  for (int k = 0; k < partCount; ++k) {
    const auto [first, end] = ranges[static_cast<std::size_t>(k)];
    // One range is the whole document, rewritten because cairo's file does
    // not fit: it keeps the document's title.
    const std::string title =
        partCount == 1 ? splitter.title() : PDFParts::partTitle(splitter.title(), k + 1, partCount);
    const std::unique_ptr<QPDF> part = splitter.part(first, end, title, options.archivalPDF);
    parts.push_back(make(part.get(), first, end, k + 1, partCount, maxBytes));
  }
  return parts;
}

}  // namespace

PageTooLargeError::PageTooLargeError(int pageIndex, const std::string& bates, std::int64_t pageBytes,
                                     std::int64_t limitBytes, bool holdsPhoto)
    : std::runtime_error(pageTooLargeText(pageIndex, bates, pageBytes, limitBytes, holdsPhoto)),
      pageIndex(pageIndex),
      pageBytes(pageBytes),
      limitBytes(limitBytes),
      holdsPhoto(holdsPhoto) {}

namespace PDFParts {

std::vector<PDFPart> split(const ExportResult& whole, const ExportOptions& options, std::int64_t maxBytes) {
  return divide(
      static_cast<std::int64_t>(whole.pdf.size()), whole.pageCount, options, maxBytes,
      [&whole](QPDF& qpdf) { pdf::readFromMemory(qpdf, whole.pdf, "transcript"); },
      [&whole, &options](QPDF* part, int first, int end, int, int, std::int64_t maxBytes) {
        if (!part) return makePart(whole.pdf, first, end, options);
        std::vector<std::uint8_t> bytes = pdf::writeToMemory(*part, options.archivalPDF);
        checkMeasured(static_cast<std::int64_t>(bytes.size()), maxBytes);
        return makePart(std::move(bytes), first, end, options);
      });
}

std::vector<PDFPart> split(const std::filesystem::path& whole, const ExportResult& result, const ExportOptions& options,
                           std::int64_t maxBytes, const PartFileNamer& partFile) {
  const pdf::MappedFile mapped(whole);
  return divide(
      static_cast<std::int64_t>(mapped.size()), result.pageCount, options, maxBytes,
      [&mapped](QPDF& qpdf) { pdf::readFromFile(qpdf, mapped); },
      [&partFile, &options](QPDF* part, int first, int end, int k, int partCount, std::int64_t maxBytes) {
        if (part) {
          const std::filesystem::path file = partFile(k, partCount);
          pdf::writeToFile(*part, options.archivalPDF, file);
          checkMeasured(static_cast<std::int64_t>(std::filesystem::file_size(file)), maxBytes);
        }
        return makePart({}, first, end, options);
      });
}

std::string partTitle(std::string_view title, int part, int partCount) {
  return std::string(title) + FileNames::partSuffix(part, partCount);
}

std::string megabytes(std::int64_t bytes) {
  // Hundredths of a megabyte, rounded to the nearest.
  const std::int64_t hundredths = (bytes + 5'000) / 10'000;
  std::string text = std::to_string(hundredths / 100);
  const std::int64_t fraction = hundredths % 100;
  if (fraction != 0) {
    text += fraction < 10 ? ".0" : ".";
    text += std::to_string(fraction);
    if (text.back() == '0') text.pop_back();
  }
  return text + " MB";
}

}  // namespace PDFParts
}  // namespace quorvel
