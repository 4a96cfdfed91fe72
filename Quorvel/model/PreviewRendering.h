// The preview's rendering, for the model: a request waits until no newer one
// has come for the delay, then the latest is rendered on the library worker
// of that moment from its first `messageLimit` messages. A waiting request
// holds no worker, so a reload releases the worker it replaces at once. A newer request, or `cancel`, makes
// the earlier ones stale wherever they are (waiting, rendering, or on their
// way back), and a stale rendering is dropped. Lives on the interface thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/Model.h"
#include "model/LibraryService.h"
#include "model/TaskGeneration.h"

namespace quorvel::app {

// A rendered preview.
struct RenderedPreview {
  QByteArray pdf;
  int pageCount = 0;
  // Whether messages were left out for the limit.
  bool truncated = false;
};

class PreviewRendering {
 public:
  // The preview shows at most this many messages.
  static constexpr int messageLimit = 300;

  // `worker` answers the library worker to render on when the delay is over
  // (none: the request is dropped). `started` runs when the latest request is
  // handed to the worker; `finished` when its rendering comes back: the
  // preview, or nothing when it failed. All run on the interface thread while
  // `context` lives; `context` owns this object.
  PreviewRendering(QObject* context, int delayMilliseconds, std::function<LibraryService::Pointer()> worker,
                   std::function<void()> started, std::function<void(std::optional<RenderedPreview>)> finished);

  // Asks for a rendering of `messages`, replacing every earlier request.
  void request(const Conversation& conversation, const std::vector<Message>& messages, ExportOptions options);
  // Drops every request so far.
  void cancel();

 private:
  struct Request {
    Conversation conversation;
    std::vector<Message> messages;
    ExportOptions options;
    bool truncated = false;
    std::uint64_t task = 0;
  };
  void renderLatest();

  QObject* context_;
  int delayMilliseconds_;
  std::function<LibraryService::Pointer()> worker_;
  std::function<void()> started_;
  std::function<void(std::optional<RenderedPreview>)> finished_;
  QTimer wait_;
  TaskGeneration tasks_;
  // The latest request while it waits out the delay.
  std::optional<Request> waiting_;
};

}  // namespace quorvel::app
