/*
 * Makes and later removes the scratch folder, retrying with fresh random names until one is free.
 */
#include "rsmf/ScratchFolder.h"

#include <sys/stat.h>

#include <random>
#include <system_error>

#include "support/TreeRemoval.h"

namespace quorvel::detail {

namespace {

std::string scratchName(const std::string& stem) {
  constexpr std::size_t kMaxStem = 100;
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<int> digit(0, 9);
  // A stem "chat" gives a name like ".chat.rsmf-work.04719382"; the stem is cut to 100 characters
  // to bound the name's length.
  std::string name = "." + stem.substr(0, kMaxStem) + ".rsmf-work.";
  for (int i = 0; i < 8; ++i) name += static_cast<char>('0' + digit(random));
  return name;
}

}  // namespace

ScratchFolder::ScratchFolder(const OpenFolder& parent, const std::string& stem) : parent_(parent) {
  for (;;) {
    name_ = scratchName(stem);
    // Registered before the folder is made, armed once it is ours.
    removal_.emplace(parent.path / name_, PendingRemoval::Kind::folder);
    try {
      folder_ = makeFolder(parent, name_);
    } catch (const std::filesystem::filesystem_error& failure) {
      // A name that is already taken only means another draw.
      if (failure.code() == std::errc::file_exists) continue;
      throw;
    }
    removal_->arm();
    ::fchmod(folder_.descriptor.get(), 0700);
    return;
  }
}

// Removes the folder by name through the parent's descriptor, not by path.
ScratchFolder::~ScratchFolder() { removeTreeAt(parent_.descriptor.get(), name_.c_str()); }

}  // namespace quorvel::detail
