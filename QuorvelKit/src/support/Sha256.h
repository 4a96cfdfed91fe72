// SHA-256 computed piece by piece, for bytes already in memory and for files
// already open.
#pragma once

#include <openssl/evp.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel::detail {

// One SHA-256 in progress. Not copyable; one thread at a time.
class Sha256 {
 public:
  // Throws std::runtime_error when the digest is not available.
  Sha256();

  void add(std::string_view bytes);
  // The digest of everything added, as 64 lowercase hexadecimal characters.
  // Ends the computation: nothing may be added afterwards.
  std::string finishHex();

 private:
  struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> context_;
};

// The SHA-256 of what `fd` reads from its current offset to its end, in 1 MiB
// chunks. Leaves the descriptor open at its end. Throws
// std::filesystem::filesystem_error naming `file` when a read fails.
// `betweenChunks`, when set, is called after each chunk, before the next read; what it
// throws leaves the call.
std::string sha256HexOfDescriptor(int fd, const std::filesystem::path& file,
                                  const std::function<void()>& betweenChunks = {});

}  // namespace quorvel::detail
