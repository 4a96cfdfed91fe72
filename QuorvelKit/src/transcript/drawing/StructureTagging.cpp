/*
 * A process-wide atomic flag, starting true, that any thread may set or read.
 */
#include "transcript/drawing/StructureTagging.h"

#include <atomic>

namespace quorvel::pdf {

namespace {

std::atomic<bool> tagging{true};

}  // namespace

void setStructureTagging(bool on) { tagging = on; }

bool structureTagging() { return tagging; }

}  // namespace quorvel::pdf
