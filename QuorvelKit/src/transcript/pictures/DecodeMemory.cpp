#include "transcript/pictures/DecodeMemory.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorvel::pdf {

namespace {

std::mutex& usersMutex() {
  static std::mutex mutex;
  return mutex;
}
int users = 0;  // under usersMutex()

void keepLargeBuffers() {
#if defined(__GLIBC__)
  // Buffers under 32 MiB come from the heap, and up to 64 MiB free at a
  // heap's top stay there: what glibc's sliding thresholds reach after a
  // 32 MiB buffer is freed, set from the start.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

void giveBackFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

PictureDecodingMemory::PictureDecodingMemory() {
  static std::once_flag configured;
  std::call_once(configured, keepLargeBuffers);
  const std::lock_guard lock(usersMutex());
  ++users;
}

PictureDecodingMemory::~PictureDecodingMemory() {
  const std::lock_guard lock(usersMutex());
  if (--users == 0) giveBackFreeMemory();
}

}  // namespace quorvel::pdf
