#include "QuorvelKit/MessagesLibrary.h"

#include "QuorvelKit/SQLiteDatabase.h"

namespace quorvel {

MessagesLibrary::MessagesLibrary(const std::filesystem::path& folderURL) : folderURL_(folderURL) {}
MessagesLibrary::~MessagesLibrary() = default;

}  // namespace quorvel
