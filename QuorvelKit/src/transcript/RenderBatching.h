// How the render driver makes the transcript's items a run of pages at a
// time. The document is the same whatever the setting; tests turn it to check
// that, and the render benchmark to measure what each choice costs. Not for
// the application.
#pragma once

#include <cstddef>

namespace quorvel::pdf {

struct RenderBatching {
  // Transcript pages whose items are made, drawn and freed together (at least 1).
  std::size_t pagesPerBatch = 128;
  // Whether the measuring pass keeps every thumbnail (encoded) for drawing
  // rather than each batch decoding its pictures again. Kept: decoding is most
  // of the time of a transcript of photos, and decoding twice doubles it,
  // while a kept thumbnail is the JPEG or pixels the PDF embeds, so keeping
  // them costs at most about the PDF's own size, and less as the batches
  // that show them are drawn and let them go.
  bool keepPictures = true;
  // The measuring pass keeps the items of the transcript's first messages, up
  // to this many, for drawing: a transcript that short is laid out once, as
  // fast as one held whole, and a longer one holds no more than these while
  // the rest is laid out again a batch at a time.
  std::size_t keptMessages = 12000;
};

// Sets how every render from now on, on any thread, makes its batches.
void setRenderBatching(const RenderBatching& batching);

// How renders make their batches (the defaults above until set).
RenderBatching renderBatching();

}  // namespace quorvel::pdf
