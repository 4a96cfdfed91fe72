// A file written in one piece, for the transcript PDF written on its own.
#include "QuorvelKit/ExportBundle.h"
#include "support/FileWriting.h"

namespace quorvel::ExportBundle {

void writeWholeFile(const std::filesystem::path& file, std::string_view bytes, bool replaceExisting) {
  detail::writeAtomically(file, bytes, replaceExisting ? detail::ExistingItem::replace : detail::ExistingItem::keep);
}

}  // namespace quorvel::ExportBundle
