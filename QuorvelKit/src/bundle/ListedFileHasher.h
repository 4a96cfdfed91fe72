// Hashing the files of an export on worker threads while the writer goes on
// writing, so that the digests are ready by the time the report needs them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bundle/ListedFileReport.h"

namespace quorvel::detail {

// Hashes each added file on one of a few worker threads, as soon as one is
// free, reading it through `open` (called on the worker). Rows are collected
// on the calling thread in whatever order the caller asks. Destroying the
// hasher abandons every hash in flight within one chunk and joins the
// threads, so leaving by an exception leaves no thread running.
class ListedFileHasher {
 public:
  explicit ListedFileHasher(ListedFileOpener open, unsigned threads = defaultThreadCount());
  ~ListedFileHasher();
  ListedFileHasher(const ListedFileHasher&) = delete;
  ListedFileHasher& operator=(const ListedFileHasher&) = delete;

  // One fewer than the processors, at least one and at most four: the
  // calling thread keeps copying meanwhile.
  static unsigned defaultThreadCount();

  // Queues `file` to be hashed; its name must not have been added before.
  void add(ExportBundle::ListedFile file);

  // The rows of `files` (each added before) in that order, as hashListedFiles
  // gives them. Waits on the calling thread; `whileWaiting` is called there
  // whenever a worker finishes a 1 MiB chunk while a row is awaited, and once
  // for each chunk of a row as the row is taken (as often as hashListedFiles
  // calls its betweenChunks);
  // `onFileHashed` with the count taken so far (from `alreadyHashed` on)
  // after each row. Either may throw, which leaves the call. Rethrows the
  // error a file's hashing ended in (std::filesystem::filesystem_error) when
  // its row is reached.
  std::vector<ListedRow> rows(const std::vector<ExportBundle::ListedFile>& files,
                              const std::function<void(std::size_t hashed)>& onFileHashed, std::size_t alreadyHashed,
                              const std::function<void()>& whileWaiting);

 private:
  struct Outcome {
    bool done = false;
    ListedRow row;
    std::size_t chunks = 0;
    std::exception_ptr error;
  };

  void work(const std::stop_token& stop);

  ListedFileOpener open_;
  std::mutex mutex_;
  std::condition_variable_any queued_;
  std::condition_variable_any progressed_;
  std::deque<ExportBundle::ListedFile> queue_;
  std::unordered_map<std::string, Outcome> outcomes_;
  std::size_t chunksHashed_ = 0;
  // Last, so that the threads are joined before anything they use goes.
  std::vector<std::jthread> threads_;
};

}  // namespace quorvel::detail
