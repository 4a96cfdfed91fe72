/*
 * Holds one process-wide batching setting behind a mutex, so any thread can set or read it;
 * setting clamps pagesPerBatch to at least one.
 */
#include "transcript/RenderBatching.h"

#include <algorithm>
#include <mutex>

namespace quorvel::pdf {

namespace {

std::mutex settingLock;
RenderBatching setting;

}  // namespace

void setRenderBatching(const RenderBatching& batching) {
  const std::lock_guard lock(settingLock);
  setting = batching;
  setting.pagesPerBatch = std::max<std::size_t>(setting.pagesPerBatch, 1);
}

RenderBatching renderBatching() {
  const std::lock_guard lock(settingLock);
  return setting;
}

}  // namespace quorvel::pdf
