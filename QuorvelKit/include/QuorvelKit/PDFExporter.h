// The value that lays out and draws the transcript PDF of one conversation:
// a cover page, then the messages as bubbles on Bates-numbered pages. It keeps
// no state between renderings; the preview and the export writer each make
// one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuorvelKit/Clock.h"
#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Model.h"

namespace quorvel {

// The transcript PDF could not be made, or came out without what it was
// given. what() is "The transcript PDF could not be made: " and the reason.
class TranscriptFailure : public std::runtime_error {
 public:
  explicit TranscriptFailure(const std::string& reason);
};

// Where a rendering stands, for a progress display.
struct RenderProgress {
  enum class Stage {
    layingOut,  // measuring the messages' items: `done` messages of `total`
    drawing,    // drawing the document: `done` pages of `total`, the cover included
  };
  Stage stage = Stage::layingOut;
  std::size_t done = 0;
  std::size_t total = 0;

  bool operator==(const RenderProgress&) const = default;
};
using RenderProgressHandler = std::function<void(const RenderProgress&)>;

struct PDFExporter {
  // Stores the four arguments.
  PDFExporter(Conversation conversation, std::vector<Message> messages, ExportOptions options, SourceInfo source);

  // The conversation being exported.
  Conversation conversation;
  // The messages to show, in the order given.
  std::vector<Message> messages;
  ExportOptions options;
  SourceInfo source;

  // Where the cover's "Prepared with" row and the document's creation date
  // read the current date and time.
  Clock clock = currentInstant;
  // Threads that lay out the messages' text, the calling one included; 0 means
  // one for every core. The document is the same byte for byte whatever the
  // number.
  int layoutThreads = 0;

  // The whole PDF: cover, transcript pages, header and footer on each, with the
  // page facts, and bookmarks: "Cover", then each month of the transcript
  // (closed) holding its days, each pointing at its day header. The document
  // opens on its bookmarks; the same input always gives the same bytes.
  // Reads the picture files of the attachments (only inside
  // source.messagesFolder when that is set). Throws TranscriptFailure when
  // the document cannot be made (a layout thread that cannot start, memory
  // exhausted, a document the drawing library refuses) or when it comes out
  // empty or without a page for one of the messages, and
  // std::filesystem::filesystem_error when the temporary files it works
  // through (in the folder TMPDIR names, else /tmp) cannot be made or written.
  //
  // `progress`, when set, is called on the calling thread, its `done` never
  // falling within a stage: laying out, once before anything is read and then
  // as runs of messages are measured, up to done == total; drawing, before
  // each page and once after the last. It may throw to stop the rendering:
  // the exception leaves renderOrThrow unchanged (never as a
  // TranscriptFailure), once the layout threads have finished their runs, and
  // nothing is kept. Whatever it does, the document's bytes are the same.
  ExportResult renderOrThrow(const RenderProgressHandler& progress = {}) const;

  // The same document written to the file `pdfFile` (made, or emptied when it
  // exists) instead of memory: the result's `pdf` stays empty. The document is
  // never whole in memory: cairo's output waits in a temporary file beside
  // `pdfFile` (a dot, its name, a dot and six letters or digits), removed
  // before the call returns, for the finishing pass that writes `pdfFile`.
  // Throws as renderOrThrow does; a file that cannot be made or written
  // throws std::filesystem::filesystem_error with the errno of the failing
  // call (EFBIG, ENOSPC on a full disk), never a TranscriptFailure. After a
  // failure `pdfFile` may hold part of a document: removing it is the
  // caller's.
  ExportResult renderToFile(const std::filesystem::path& pdfFile, const RenderProgressHandler& progress = {}) const;

  // The same document as the file `file`, whole or not at all: rendered into
  // a new temporary file beside it (as renderToFile, never whole in memory),
  // which is then renamed into place, so that a failure leaves an earlier file
  // as it was and nothing partial behind. An item already at `file` is
  // replaced only when `replaceExisting`; otherwise the call fails with
  // EEXIST, also when one appears meanwhile. Throws as renderToFile does.
  ExportResult renderWholeFile(const std::filesystem::path& file, bool replaceExisting,
                               const RenderProgressHandler& progress = {}) const;

  // The same for a display that shows nothing rather than an error: never
  // throws; a document that cannot be made gives an empty result (no bytes,
  // every count 0).
  ExportResult render() const;

  // render() with `progress` called as renderOrThrow calls it. What `progress`
  // throws leaves this call unchanged; any other failure still gives the
  // empty result.
  ExportResult render(const RenderProgressHandler& progress) const;
};

}  // namespace quorvel
