/*
 * Debounces preview renderings and drops stale ones. Each request copies at most `messageLimit`
 * messages, takes a fresh task number and restarts a single-shot timer. When the timer fires,
 * `renderLatest` hands the waiting request to whatever worker the `worker_` callback returns at
 * that moment. The rendering's answer reaches `finished_` only if its task number is still the
 * latest, so any newer request or a `cancel` silently discards it.
 */
#include "model/PreviewRendering.h"

namespace quorvel::app {

PreviewRendering::PreviewRendering(QObject* context, int delayMilliseconds,
                                   std::function<LibraryService::Pointer()> worker, std::function<void()> started,
                                   std::function<void(std::optional<RenderedPreview>)> finished)
    : context_(context),
      delayMilliseconds_(delayMilliseconds),
      worker_(std::move(worker)),
      started_(std::move(started)),
      finished_(std::move(finished)) {
  // Single-shot, because `request` restarts the timer each time; a burst of requests within the
  // delay therefore yields a single rendering.
  wait_.setSingleShot(true);
  // With `context_` as the receiver, the slot runs on the context's thread, and Qt breaks the
  // connection when the context is destroyed.
  QObject::connect(&wait_, &QTimer::timeout, context_, [this] { renderLatest(); });
}

void PreviewRendering::request(const Conversation& conversation, const std::vector<Message>& messages,
                               ExportOptions options) {
  // For example, 450 messages give `truncated` true and only the first 300 are copied; exactly 300
  // give `truncated` false and all of them are copied.
  const bool truncated = messages.size() > static_cast<std::size_t>(messageLimit);
  // Taking the task number now, not when rendering starts, makes any rendering already under way
  // stale at once.
  waiting_ =
      Request{conversation,
              std::vector<Message>(messages.begin(), truncated ? messages.begin() + messageLimit : messages.end()),
              std::move(options), truncated, tasks_.start()};
  // Starting an active timer restarts it, so the delay counts from the newest request.
  wait_.start(delayMilliseconds_);
}

void PreviewRendering::cancel() {
  // Raising the task number drops renderings on their way back; resetting and stopping keeps the
  // waiting one from rendering.
  tasks_.cancel();
  waiting_.reset();
  wait_.stop();
}

void PreviewRendering::renderLatest() {
  if (!waiting_) return;
  Request request = std::move(*waiting_);
  // Cleared before rendering, so a request that arrives during the rendering waits out its own
  // delay.
  waiting_.reset();
  const LibraryService::Pointer worker = worker_();
  // Without a worker the request is simply gone, and `started_` is not called.
  if (!worker) return;
  started_();
  worker->renderPreview(request.conversation, std::move(request.messages), std::move(request.options), context_,
                        [this, task = request.task, truncated = request.truncated](Outcome<ExportResult> rendered) {
                          // Stale when `request` or `cancel` ran after this task started.
                          if (!tasks_.isLatest(task)) return;
                          if (!rendered.ok()) {
                            finished_(std::nullopt);
                            return;
                          }
                          const std::vector<std::uint8_t>& pdf = rendered.value->pdf;
                          // The PDF bytes are copied into a QByteArray for the interface.
                          finished_(RenderedPreview{
                              QByteArray(reinterpret_cast<const char*>(pdf.data()), static_cast<qsizetype>(pdf.size())),
                              rendered.value->pageCount, truncated});
                        });
}

}  // namespace quorvel::app
