/*
 * Wraps an OpenSSL EVP context fixed to SHA-256: the constructor initialises it, add() feeds
 * bytes, and finishHex() finalises it and spells the digest in hex. sha256HexOfDescriptor streams
 * a descriptor through one reused 1 MiB buffer into such a digest.
 */
#include "support/Sha256.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace quorvel::detail {

namespace {

constexpr std::size_t kChunkSize = 1024 * 1024;

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

void Sha256::add(std::string_view bytes) { EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()); }

std::string Sha256::finishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  EVP_DigestFinal_ex(context_.get(), digest, &digestLength);

  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digestLength * 2);
  for (unsigned int i = 0; i < digestLength; ++i) {
    // High nibble first: the byte 0x3c gives '3' then 'c'.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

std::string sha256HexOfDescriptor(int fd, const std::filesystem::path& file,
                                  const std::function<void()>& betweenChunks) {
  Sha256 digest;
  std::vector<char> chunk(kChunkSize);
  while (true) {
    const ssize_t count = ::read(fd, chunk.data(), chunk.size());
    if (count < 0) {
      // Only an interrupted read is retried; any other read error throws, naming the file.
      if (errno == EINTR) continue;
      throw std::filesystem::filesystem_error("Cannot read file for hashing", file,
                                              std::error_code(errno, std::generic_category()));
    }
    if (count == 0) break;
    digest.add(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
    // This also runs after the last non-empty chunk, because the end shows only when the next read
    // returns 0.
    if (betweenChunks) betweenChunks();
  }
  return digest.finishHex();
}

}  // namespace quorvel::detail
