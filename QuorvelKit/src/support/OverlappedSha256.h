// A SHA-256 computed on a thread of its own, beside the work that produces
// the bytes (copying a file), so that the two overlap.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "support/Sha256.h"

namespace quorvel::detail {

// One digest fed from one thread; the hashing runs on a thread this object
// starts and ends. At most two pieces are held besides the one being hashed.
// When no thread can be started (a process limit), add() hashes in the
// caller's thread instead.
class OverlappedSha256 {
 public:
  // Starts the hashing thread. Throws std::runtime_error when the digest is
  // not available.
  OverlappedSha256();
  // Ends the hashing thread; a digest not finished is dropped.
  ~OverlappedSha256();
  OverlappedSha256(const OverlappedSha256&) = delete;
  OverlappedSha256& operator=(const OverlappedSha256&) = delete;

  // Copies `bytes` and hands them to the hashing thread, after waiting while
  // the piece handed before is still waiting its turn.
  void add(std::string_view bytes);
  // The digest of everything added, as 64 lowercase hexadecimal characters,
  // once all of it is hashed. Ends the computation: nothing may be added
  // afterwards, and it is called at most once.
  std::string finishHex();

 private:
  void hashPieces();
  void stop();

  Sha256 digest_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string spare_;    // filled by add() outside the lock
  std::string pending_;  // handed over, not yet taken by the hashing thread
  bool hasPending_ = false;
  bool finishing_ = false;
  std::thread thread_;  // started in the constructor's body, once every member it uses exists
};

}  // namespace quorvel::detail
