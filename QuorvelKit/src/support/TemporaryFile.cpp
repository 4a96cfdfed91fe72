/*
 * Creates a uniquely named file in an opened folder and owns it until moveInto() renames it into
 * place; until then the destructor unlinks it by name through the folder's descriptor. All state
 * sits in one heap State, so a move hands it over whole. A PendingRemoval entry lets the
 * signal-time clean-up remove the file if the process ends before the move.
 */
#include "support/TemporaryFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "support/FileDescriptor.h"
#include "support/PendingRemoval.h"

namespace quorvel::detail {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

struct TemporaryFile::State {
  OpenFolder folder;
  std::string name;
  fs::path path;
  FileDescriptor file;
  std::unique_ptr<PendingRemoval> unfinished;
};

TemporaryFile::TemporaryFile(const fs::path& folder, const std::string& stem) : state_(new State) {
  state_->folder = openFolder(folder);
  constexpr int kAttempts = 100;
  // Up to 100 random names are tried. Only EEXIST moves on to the next name; any other error
  // throws at once.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = temporaryName(stem);
    // Registered before the create, counted as ours only once it succeeded.
    auto unfinished = std::make_unique<PendingRemoval>(folder / name, PendingRemoval::Kind::file);
    FileDescriptor file(::openat(state_->folder.descriptor.get(), name.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644));
    if (!file) {
      if (errno == EEXIST) continue;
      fail("Cannot create file", folder / name, errno);
    }
    unfinished->arm();
    // As every file of an export: readable by all, whatever the umask.
    ::fchmod(file.get(), 0644);
    state_->path = folder / name;
    state_->name = std::move(name);
    state_->file = std::move(file);
    state_->unfinished = std::move(unfinished);
    return;
  }
  fail("Cannot create file", folder / temporaryName(stem), EEXIST);
}

TemporaryFile::~TemporaryFile() {
  // An empty name marks a file already moved into place, so nothing is unlinked; a moved-from
  // object has no state at all.
  if (state_ && !state_->name.empty()) ::unlinkat(state_->folder.descriptor.get(), state_->name.c_str(), 0);
}

TemporaryFile::TemporaryFile(TemporaryFile&&) noexcept = default;
TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    // The old contents move into a local that is destroyed on return, which unlinks the file this
    // object held before it takes other's.
    TemporaryFile gone(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

const fs::path& TemporaryFile::path() const { return state_->path; }

void TemporaryFile::write(const void* data, std::size_t size) {
  const int error = writeAll(state_->file.get(), {static_cast<const char*>(data), size});
  if (error != 0) fail("Cannot write file", state_->path, error);
}

void TemporaryFile::moveInto(const OpenFolder& destination, const std::string& name, ExistingItem existing) {
  // Closing before the rename reports write errors that show only at close, while the file is
  // still unfinished.
  if (const int error = state_->file.close(); error != 0) fail("Cannot write file", state_->path, error);
  const int error =
      moveIntoPlace(state_->folder.descriptor.get(), state_->name, destination.descriptor.get(), name, existing);
  if (error != 0) fail("Cannot move file", destination.path / name, error);
  // Clearing the name keeps the destructor from unlinking the moved file. Resetting unfinished
  // takes it off the clean-up registry.
  state_->name.clear();
  state_->path.clear();
  state_->unfinished.reset();
}

}  // namespace quorvel::detail
