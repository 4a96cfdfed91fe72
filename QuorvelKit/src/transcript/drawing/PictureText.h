// Text for the pictures of a transcript PDF that stand for characters (emoji,
// which cairo draws as pictures): added in libqpdf after cairo has written the
// document, so that every reader that searches the text finds them.
#pragma once

#include <qpdf/QPDFObjGen.hh>

#include <exception>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "transcript/drawing/PictureLog.h"

class Buffer;
class QPDF;
class QPDFObjectHandle;

namespace quorvel::pdf {

class NewObjects;

// Gives each picture of a document that stands for text (the page's entry
// in `pages`, in the order the page's content draws its pictures) that text:
// its drawing is put in a marked-content sequence "/Span <</ActualText …>>
// BDC … EMC" with the text in UTF-16BE, around an invisible character the size
// of the picture (readers give an ActualText only for characters inside it).
// What is drawn does not change. Pages whose pictures stand for no text are
// left as they are. Page contents are rewritten a run at a time, on worker
// threads: the first run as its first page is about to be written
// (rewriteIfContent), each next one while the pages before it are written,
// so that at most two runs of rewritten pages are in memory at once.
class PictureTextRewriter {
 public:
  // Adds the invisible font (made by `objects`) to the resources of each page of `document` with
  // pictures that stand for text, and notes each such page's content stream
  // (rewritten now when the content is not one stream of its own). Throws
  // std::runtime_error when `pages` lists more pages than the document has,
  // and libqpdf's errors when a page cannot be read.
  PictureTextRewriter(QPDF& document, const std::vector<PagePictures>& pages, NewObjects& objects);

  // Rewrites `object` when it is a noted page content: its data becomes the
  // rewritten content, compressed. Throws std::runtime_error when the page
  // draws a different number of pictures than its entry lists.
  void rewriteIfContent(QPDFObjectHandle& object);

  // Throws std::runtime_error when a noted content was never rewritten.
  void checkAllRewritten() const;

  // The numbers of the objects changed, or to be changed by
  // rewriteIfContent: pages, their resources and fonts, and contents.
  const std::unordered_set<int>& touched() const { return touched_; }

 private:
  struct Page {
    std::size_t index = 0;
    const PagePictures* pictures = nullptr;
    std::set<std::string> pictureNames;
  };
  // A content rewritten ahead of its writing, or why it could not be.
  struct Rewritten {
    std::shared_ptr<Buffer> data;  // compressed with Flate
    std::exception_ptr failure;
  };
  using PendingPage = std::map<QPDFObjGen, Page>::iterator;
  // Contents being rewritten on the workers.
  struct Run {
    std::vector<PendingPage> pages;
    std::vector<std::shared_ptr<Buffer>> contents;  // as the file holds them, or decoded
    std::vector<bool> inflate;                      // whether the worker undoes Flate first
    std::vector<Rewritten> results;
    std::future<void> done;  // last, so that it is waited for before the rest goes
    bool holds(const PendingPage& page) const;
  };
  static void checkDrawn(const Page& page, std::size_t drawn);
  void noteTouched(QPDFObjectHandle object);
  // Starts rewriting the noted contents from `first` on, a run of them.
  void startRun(PendingPage first);
  // Waits for the run in flight, if any, and keeps what it gave.
  void finishRun();

  QPDF& document_;
  std::map<QPDFObjGen, Page> pending_;
  std::map<QPDFObjGen, Rewritten> rewritten_;
  std::unordered_set<int> touched_;
  std::unique_ptr<Run> inFlight_;  // after what its tasks read, so that it goes first
};

}  // namespace quorvel::pdf
