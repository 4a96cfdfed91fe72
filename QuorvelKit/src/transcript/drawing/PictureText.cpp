#include "transcript/drawing/PictureText.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_QPDFTokenizer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <array>
#include <charconv>
#include <future>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "support/WorkerPool.h"
#include "transcript/drawing/NewObjects.h"
#include "transcript/drawing/QpdfDocuments.h"

namespace quorvel::pdf {

namespace {

// The font of the invisible characters, under this name in each page's
// resources.
constexpr const char* kFontName = "/EmojiText";

// A PDF matrix [a b c d e f]; points are rows, (x y 1) × matrix.
using Matrix = std::array<double, 6>;

Matrix times(const Matrix& m, const Matrix& n) {
  return {m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3],        m[2] * n[0] + m[3] * n[2],
          m[2] * n[1] + m[3] * n[3], m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

Matrix inverse(const Matrix& m) {
  const double determinant = m[0] * m[3] - m[1] * m[2];
  const double a = m[3] / determinant, b = -m[1] / determinant, c = -m[2] / determinant, d = m[0] / determinant;
  return {a, b, c, d, -(m[4] * a + m[5] * c), -(m[4] * b + m[5] * d)};
}

std::string number(double value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4).ptr;
  return std::string(buffer, end);
}

double numberOf(const std::string& token) {
  const char* first = token.data();
  if (!token.empty() && token.front() == '+') ++first;  // from_chars takes no plus sign
  double value = 0;
  std::from_chars(first, token.data() + token.size(), value);
  return value;
}

// One glyph, the space, that draws nothing and is half as wide as its font
// size, the width poppler takes a Type 3 font's glyphs to have when it sizes
// their text: a Type 3 font needs no font program, which archives ask to have
// embedded.
QPDFObjectHandle invisibleFont(NewObjects& objects) {
  QPDFObjectHandle glyph = objects.stream(QPDFObjectHandle::newDictionary(), "500 0 0 0 0 0 d1\n");
  QPDFObjectHandle font = QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 -250 500 950] /FontMatrix [0.001 0 0 0.001 0 0]"
      " /Encoding << /Type /Encoding /Differences [32 /space] >> /FirstChar 32 /LastChar 32 /Widths [500]"
      " /Resources << >> >>");
  QPDFObjectHandle procedures = QPDFObjectHandle::newDictionary();
  procedures.replaceKey("/space", glyph);
  font.replaceKey("/CharProcs", procedures);
  return objects.object(font);
}

// Copies a page's content, wrapping each picture drawn with the page's
// `Do` operator in the marked content of its text. Tracks the transformation,
// which at the `Do` maps the unit square onto the picture, so that the
// invisible character stands as tall as the picture and undoes it.
class PictureTextFilter final : public QPDFObjectHandle::TokenFilter {
 public:
  PictureTextFilter(const std::set<std::string>& pictureNames, const PagePictures& pictures)
      : pictureNames_(pictureNames), pictures_(pictures) {}

  void handleToken(const QPDFTokenizer::Token& token) override {
    pending_.push_back(token);
    switch (token.getType()) {
      case QPDFTokenizer::tt_integer:
      case QPDFTokenizer::tt_real: operands_.push_back(numberOf(token.getValue())); break;
      case QPDFTokenizer::tt_name: name_ = token.getValue(); break;
      case QPDFTokenizer::tt_word: operatorEnds(token.getValue()); break;
      case QPDFTokenizer::tt_inline_image: flush(); break;
      default: break;
    }
  }

  void handleEOF() override { flush(); }

  // How many pictures the page drew.
  std::size_t drawn() const { return drawn_; }

 private:
  void operatorEnds(const std::string& name) {
    if (name == "q") {
      saved_.push_back(transform_);
    } else if (name == "Q" && !saved_.empty()) {
      transform_ = saved_.back();
      saved_.pop_back();
    } else if (name == "cm" && operands_.size() >= 6) {
      const auto m = operands_.end() - 6;
      transform_ = times(Matrix{m[0], m[1], m[2], m[3], m[4], m[5]}, transform_);
    } else if (name == "Do" && isPicture(name_)) {
      const DrawnPicture* picture = drawn_ < pictures_.size() ? &pictures_[drawn_] : nullptr;
      ++drawn_;
      if (picture && !picture->text.empty()) {
        write("\n/Span <</ActualText <" + QUtil::hex_encode(QUtil::utf8_to_utf16(picture->text)) + ">>> BDC\n");
        flush();
        write("\n" + invisibleCharacter(*picture));
      }
    }
    flush();
  }

  void flush() {
    for (const auto& token : pending_) writeToken(token);
    pending_.clear();
    operands_.clear();
    name_.clear();
  }

  bool isPicture(const std::string& name) const { return pictureNames_.count(name) != 0; }

  // A space across the picture's advance, as tall as the picture and on the
  // baseline a line of text through it would have, in text rendering mode 3
  // (neither filled nor stroked),
  // then the end of the marked content: poppler sizes the marked content's
  // text with the font in use at its end. Between q and Q so that the mode
  // and the font do not outlast it.
  std::string invisibleCharacter(const DrawnPicture& picture) const {
    double bottom = 0, top = 0;
    for (int corner = 0; corner < 4; ++corner) {
      const double u = corner & 1, v = corner >> 1;
      const double y = u * transform_[1] + v * transform_[3] + transform_[5];
      bottom = corner == 0 ? y : std::min(bottom, y);
      top = corner == 0 ? y : std::max(top, y);
    }
    const double height = top - bottom;
    if (picture.advance <= 0 || height <= 0 || transform_[0] * transform_[3] - transform_[1] * transform_[2] == 0)
      return "EMC\n";
    // An emoji's picture reaches from its font's descender to its ascender,
    // about a fifth below the baseline.
    const Matrix wanted{2 * picture.advance, 0, 0, 0.8 * height, picture.x, bottom + 0.2 * height};
    const Matrix text = times(wanted, inverse(transform_));
    std::string operators = "q BT 3 Tr ";
    operators += std::string(kFontName) + " 1 Tf";
    for (const double value : text) operators += " " + number(value);
    operators += " Tm ( ) Tj ET EMC Q\n";
    return operators;
  }

  const std::set<std::string>& pictureNames_;
  const PagePictures& pictures_;
  std::vector<QPDFTokenizer::Token> pending_;
  std::vector<double> operands_;
  std::string name_;
  Matrix transform_{1, 0, 0, 1, 0, 0};
  std::vector<Matrix> saved_;
  std::size_t drawn_ = 0;
};

}  // namespace

PictureTextRewriter::PictureTextRewriter(QPDF& document, const std::vector<PagePictures>& pages, NewObjects& objects)
    : document_(document) {
  QPDFObjectHandle count = document.getRoot().getKey("/Pages").getKey("/Count");
  const std::size_t pageCount = count.isInteger() ? static_cast<std::size_t>(count.getIntValue()) : 0;
  if (pages.size() > pageCount) {
    throw std::runtime_error("pictures were noted for " + std::to_string(pages.size()) + " pages of " +
                             std::to_string(pageCount));
  }
  // Reading the page tree reads every page, which then stays read: only
  // when a page has pictures that stand for text.
  const auto standsForText = [](const PagePictures& page) {
    return std::any_of(page.begin(), page.end(), [](const DrawnPicture& picture) { return !picture.text.empty(); });
  };
  if (std::none_of(pages.begin(), pages.end(), standsForText)) return;
  // cairo's page tree is one node whose kids are the pages: each page with
  // text is read alone. Another tree is read whole, once.
  QPDFObjectHandle kids = document.getRoot().getKey("/Pages").getKey("/Kids");
  const bool flat = kids.isArray() && static_cast<std::size_t>(kids.getArrayNItems()) == pageCount;
  std::optional<std::vector<QPDFPageObjectHelper>> allPages;
  const auto pageAt = [&](std::size_t i) {
    if (flat && !allPages) {
      QPDFObjectHandle kid = kids.getArrayItem(static_cast<int>(i));
      // Not isPageObject(), which reads the whole tree first.
      if (kid.isDictionaryOfType("/Page")) return QPDFPageObjectHelper(kid);
    }
    if (!allPages) allPages = QPDFPageDocumentHelper(document).getAllPages();
    if (i >= allPages->size()) {
      throw std::runtime_error("pictures were noted for " + std::to_string(pages.size()) + " pages of " +
                               std::to_string(allPages->size()));
    }
    return (*allPages)[i];
  };
  QPDFObjectHandle font;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!standsForText(pages[i])) continue;
    QPDFPageObjectHelper page = pageAt(i);
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    noteTouched(page.getObjectHandle());
    noteTouched(resources);
    if (!resources.isDictionary()) throw std::runtime_error("page " + std::to_string(i + 1) + " has no resources");
    Page entry{i, &pages[i], {}};
    QPDFObjectHandle xObjects = resources.getKey("/XObject");
    if (xObjects.isDictionary()) {
      for (const std::string& name : xObjects.getKeys()) {
        QPDFObjectHandle object = xObjects.getKey(name);
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
          entry.pictureNames.insert(name);
      }
    }
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isStream() && contents.isIndirect() && pending_.count(contents.getObjGen()) == 0) {
      noteTouched(contents);
      pending_.emplace(contents.getObjGen(), std::move(entry));
    } else {
      // Content in several streams, or shared: rewritten now, into one.
      PictureTextFilter filter(entry.pictureNames, pages[i]);
      Pl_Buffer content("page content");
      page.filterContents(&filter, &content);
      checkDrawn(entry, filter.drawn());
      const std::shared_ptr<Buffer> drawn = content.getBufferSharedPointer();
      page.getObjectHandle().replaceKey(
          "/Contents", objects.stream(QPDFObjectHandle::parse("<< /Filter /FlateDecode >>"),
                                      std::string(bytesOf(*compressed(drawn->getBuffer(), drawn->getSize())))));
    }
    if (!font.isInitialized()) font = invisibleFont(objects);
    if (!resources.getKey("/Font").isDictionary()) resources.replaceKey("/Font", QPDFObjectHandle::newDictionary());
    noteTouched(resources.getKey("/Font"));
    resources.getKey("/Font").replaceKey(kFontName, font);
  }
}

void PictureTextRewriter::rewriteIfContent(QPDFObjectHandle& object) {
  if (pending_.empty() || !object.isStream()) return;
  const auto found = pending_.find(object.getObjGen());
  if (found == pending_.end()) return;
  if (rewritten_.count(found->first) == 0) {
    if (!inFlight_ || !inFlight_->holds(found)) {
      finishRun();
      startRun(found);
    }
    finishRun();
  }
  const auto done = rewritten_.find(found->first);
  const Rewritten rewritten = std::move(done->second);
  rewritten_.erase(done);
  // The next run is rewritten while this one's pages are written.
  auto next = std::next(found);
  while (next != pending_.end() && rewritten_.count(next->first) != 0) ++next;
  pending_.erase(found);
  if (!inFlight_ && next != pending_.end()) startRun(next);
  if (rewritten.failure) std::rethrow_exception(rewritten.failure);
  object.replaceStreamData(rewritten.data, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
}

bool PictureTextRewriter::Run::holds(const PendingPage& page) const {
  return std::find(pages.begin(), pages.end(), page) != pages.end();
}

// libqpdf's document is for one thread: the contents are read here, and only
// their bytes go to the workers, still compressed when Flate alone was used,
// as cairo does.
void PictureTextRewriter::startRun(PendingPage first) {
  const std::size_t threads = detail::workerThreadCount();
  const std::size_t runLength = 8 * threads;
  auto run = std::make_unique<Run>();
  for (auto next = first; next != pending_.end() && run->pages.size() < runLength; ++next) {
    QPDFObjectHandle object = document_.getObjectByID(next->first.getObj(), next->first.getGen());
    if (!object.isStream()) break;  // what it is will be told when it is written
    Rewritten failed;
    std::shared_ptr<Buffer> content;
    bool inflate = false;
    try {
      QPDFObjectHandle filter = object.getDict().getKey("/Filter");
      if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
      inflate = filter.isNameAndEquals("/FlateDecode") && object.getDict().getKey("/DecodeParms").isNull();
      content = inflate ? object.getRawStreamData() : object.getStreamData(qpdf_dl_specialized);
    } catch (...) {
      failed.failure = std::current_exception();
    }
    run->pages.push_back(next);
    run->contents.push_back(std::move(content));
    run->inflate.push_back(inflate);
    run->results.push_back(std::move(failed));
  }
  if (run->pages.empty()) return;
  Run& started = *run;
  started.done = std::async(std::launch::async, [&started, threads] {
    detail::runOnWorkers(started.pages.size(), threads, [&started](std::size_t k) {
      Rewritten& result = started.results[k];
      if (result.failure) return;
      try {
        std::shared_ptr<Buffer> content = std::move(started.contents[k]);
        if (started.inflate[k]) content = inflated(content->getBuffer(), content->getSize());
        const Page& page = started.pages[k]->second;
        PictureTextFilter filter(page.pictureNames, *page.pictures);
        Pl_Buffer rewritten("page content");
        Pl_QPDFTokenizer tokens("page content", &filter, &rewritten);
        tokens.write(content->getBuffer(), content->getSize());
        content.reset();
        tokens.finish();
        checkDrawn(page, filter.drawn());
        const std::shared_ptr<Buffer> bytes = rewritten.getBufferSharedPointer();
        result.data = compressed(bytes->getBuffer(), bytes->getSize());
      } catch (...) {
        result.failure = std::current_exception();
      }
    });
  });
  inFlight_ = std::move(run);
}

void PictureTextRewriter::finishRun() {
  if (!inFlight_) return;
  const std::unique_ptr<Run> run = std::move(inFlight_);
  run->done.get();
  for (std::size_t k = 0; k < run->pages.size(); ++k)
    rewritten_.emplace(run->pages[k]->first, std::move(run->results[k]));
}

void PictureTextRewriter::noteTouched(QPDFObjectHandle object) {
  if (object.isIndirect()) touched_.insert(object.getObjectID());
}

void PictureTextRewriter::checkAllRewritten() const {
  if (!pending_.empty()) {
    throw std::runtime_error("the content of page " + std::to_string(pending_.begin()->second.index + 1) +
                             " was never written");
  }
}

void PictureTextRewriter::checkDrawn(const Page& page, std::size_t drawn) {
  if (drawn != page.pictures->size()) {
    throw std::runtime_error("page " + std::to_string(page.index + 1) + " draws " + std::to_string(drawn) +
                             " pictures, not " + std::to_string(page.pictures->size()));
  }
}

}  // namespace quorvel::pdf
