/*
 * Builds a zip with libzip at a path that must not exist yet. addText and addFile only register
 * entries; the data is read when close calls zip_close. Text buffers are therefore kept in texts_
 * until then, and each file's ConfinedSource opens, checks and reads its file at that moment.
 * Failures inside those callbacks are stashed in stopped_ and failedFile_ for close to turn into
 * the exception it throws. The destructor discards an archive that was never closed.
 */
#include "rsmf/ZipWriting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <system_error>
#include <utility>

namespace quorvel::detail {

namespace fs = std::filesystem;

namespace {

// The state of one file source: libzip asks it to open, read and close the
// file while it writes the archive, and frees it when done.
struct ConfinedSource {
  fs::path path;
  std::int64_t size = 0;
  std::time_t modified = 0;
  const FolderConfinement* confinement = nullptr;
  // Where the archive learns which file failed.
  fs::path* failedFile = nullptr;
  std::function<void()> beforeReading;
  std::exception_ptr* stopped = nullptr;
  FileDescriptor file;
  zip_error_t error{};

  // Keeps only the first failing path, so a later error does not hide which file broke the
  // archive.
  zip_int64_t fail(int zipError, int systemError) {
    zip_error_set(&error, zipError, systemError);
    if (failedFile->empty()) *failedFile = path;
    return -1;
  }

  zip_int64_t open() {
    if (beforeReading) {
      try {
        // An exception from the caller's callback must not cross libzip, so it is kept for close
        // to rethrow and the write is cancelled.
        beforeReading();
      } catch (...) {
        *stopped = std::current_exception();
        zip_error_set(&error, ZIP_ER_CANCELLED, 0);
        return -1;
      }
    }
    ConfinedFile opened = confinement->open(path);
    if (opened.refusal != ConfinedFile::Refusal::none) return fail(ZIP_ER_OPEN, opened.error);
    struct stat info {};
    if (::fstat(opened.descriptor.get(), &info) != 0) return fail(ZIP_ER_READ, errno);
    // The caller's size was reported through stat and planned for, so a file of any other size is
    // refused.
    if (info.st_size != size) return fail(ZIP_ER_CHANGED, 0);
    file = std::move(opened.descriptor);
    return 0;
  }

  zip_int64_t read(void* data, zip_uint64_t length) {
    for (;;) {
      const ssize_t got = ::read(file.get(), data, length);
      // A read of zero at end of file ends the entry; an interrupted read is retried.
      if (got >= 0) return got;
      if (errno != EINTR) return fail(ZIP_ER_READ, errno);
    }
  }

  zip_int64_t stat(void* data, zip_uint64_t length) {
    if (length < sizeof(zip_stat_t)) return fail(ZIP_ER_INVAL, 0);
    auto* st = static_cast<zip_stat_t*>(data);
    zip_stat_init(st);
    // Reports the caller's size and time rather than the file's own.
    st->size = static_cast<zip_uint64_t>(size);
    st->mtime = modified;
    st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return sizeof(zip_stat_t);
  }
};

zip_int64_t confinedSourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<ConfinedSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: return source->open();
    case ZIP_SOURCE_READ: return source->read(data, length);
    case ZIP_SOURCE_CLOSE: source->file = FileDescriptor(); return 0;
    case ZIP_SOURCE_STAT: return source->stat(data, length);
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source->error);
      delete source;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    // Any other command fails and marks this file as the failed one.
    default: return source->fail(ZIP_ER_OPNOTSUPP, 0);
  }
}

// The zip's DOS date and time of `moment` read in UTC: libzip's own
// conversion reads the process's time zone, which would make the same
// archive differ from one computer to the next.
std::pair<zip_uint16_t, zip_uint16_t> dosTimeAndDate(std::time_t moment) {
  std::tm utc{};
  ::gmtime_r(&moment, &utc);
  // The DOS year field has 7 bits counting from 1980, so years are held to 1980 through 2107.
  // Seconds are halved to fit 5 bits: 13:45:31 gives (13<<11)|(45<<5)|15 = 28079.
  const int year = std::clamp(utc.tm_year + 1900, 1980, 2107);
  const auto time = static_cast<zip_uint16_t>((utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2));
  const auto date = static_cast<zip_uint16_t>(((year - 1980) << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday);
  return {time, date};
}

std::error_code codeOf(zip_error_t* error) {
  const int system = zip_error_code_system(error);
  // A libzip error with no system errno becomes EIO.
  return std::error_code(system != 0 ? system : EIO, std::generic_category());
}

}  // namespace

ZipWriting::ZipWriting(const fs::path& path) : path_(path) {
  int error = 0;
  // ZIP_EXCL makes an existing file at the path an error instead of opening it.
  archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  if (archive_ == nullptr) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, error);
    const fs::filesystem_error failure(std::string("Cannot create archive: ") + zip_error_strerror(&reason), path,
                                       codeOf(&reason));
    zip_error_fini(&reason);
    throw failure;
  }
}

ZipWriting::~ZipWriting() {
  if (archive_ != nullptr) zip_discard(archive_);
}

void ZipWriting::fail(const std::string& what) const {
  zip_error_t* error = zip_get_error(archive_);
  throw fs::filesystem_error(what + ": " + zip_error_strerror(error), path_, codeOf(error));
}

void ZipWriting::added(zip_int64_t index, const std::string& name, zip_int32_t method, std::time_t modified) {
  if (index < 0) fail("Cannot add " + name + " to the archive");
  const auto entry = static_cast<zip_uint64_t>(index);
  // Compression and time are set per entry after it is added; if either fails, the archive's error
  // is thrown.
  if (zip_set_file_compression(archive_, entry, method, 0) != 0 ||
      zip_file_set_dostime(archive_, entry, dosTimeAndDate(modified).first, dosTimeAndDate(modified).second, 0) != 0) {
    fail("Cannot add " + name + " to the archive");
  }
}

void ZipWriting::addText(const std::string& name, std::string text, std::time_t modified) {
  // The buffer is passed without ownership and read only at close, so the string is kept in texts_
  // until then.
  const std::string& kept = texts_.emplace_back(std::move(text));
  zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
  if (source == nullptr) fail("Cannot add " + name + " to the archive");
  const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  // A source the archive did not take is still the caller's to free.
  if (index < 0) zip_source_free(source);
  // The manifest text is deflated; attachment files are stored as they are.
  added(index, name, ZIP_CM_DEFLATE, modified);
}

void ZipWriting::addFile(const std::string& name, const fs::path& source, std::int64_t size, std::time_t modified,
                         const FolderConfinement& confinement, std::function<void()> beforeReading) {
  auto state = std::make_unique<ConfinedSource>(ConfinedSource{
      source, size, modified, &confinement, &failedFile_, std::move(beforeReading), &stopped_, FileDescriptor(), {}});
  zip_error_init(&state->error);
  zip_source_t* zipSource = zip_source_function(archive_, confinedSourceCallback, state.get());
  if (zipSource == nullptr) {
    zip_error_fini(&state->error);
    fail("Cannot add " + name + " to the archive");
  }
  // From here the source owns the state and frees it (ZIP_SOURCE_FREE).
  state.release();
  const zip_int64_t index = zip_file_add(archive_, name.c_str(), zipSource, ZIP_FL_ENC_UTF_8);
  // Freeing a source that was not added also frees the state, through ZIP_SOURCE_FREE.
  if (index < 0) zip_source_free(zipSource);
  added(index, name, ZIP_CM_STORE, modified);
}

void ZipWriting::close() {
  if (zip_close(archive_) != 0) {
    // A cancellation from beforeReading is thrown first, then an error naming the failing
    // attachment's path, then the archive's own error.
    if (stopped_) std::rethrow_exception(stopped_);
    if (!failedFile_.empty()) {
      zip_error_t* error = zip_get_error(archive_);
      throw fs::filesystem_error(std::string("Cannot read attachment file: ") + zip_error_strerror(error), failedFile_,
                                 codeOf(error));
    }
    fail("Cannot write archive");
  }
  // zip_close freed the archive on success, so the destructor must not discard it.
  archive_ = nullptr;
}

}  // namespace quorvel::detail
