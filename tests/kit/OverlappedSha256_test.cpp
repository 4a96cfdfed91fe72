// The digest hashed on a thread of its own is the digest of the bytes added,
// in order, however they were cut into pieces.
#include "support/OverlappedSha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

std::string plainDigest(const std::string& bytes) {
  detail::Sha256 digest;
  digest.add(bytes);
  return digest.finishHex();
}

TEST(OverlappedSha256Test, DigestEqualsThePlainOneForEveryWayOfCuttingTheBytes) {
  std::string bytes(3 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::vector<std::vector<std::size_t>> cuts = {
      {},                                       // nothing added
      {0},                                      // one empty piece
      {1},                                      // one byte
      {1 << 20, 1 << 20, 1 << 20},              // whole buffers
      {1, (1 << 20) - 1, 0, 5, (2 << 20) - 5},  // ragged, with an empty piece among them
  };
  for (const auto& cut : cuts) {
    detail::OverlappedSha256 digest;
    std::size_t offset = 0;
    for (const std::size_t size : cut) {
      digest.add(std::string_view(bytes).substr(offset, size));
      offset += size;
    }
    EXPECT_EQ(digest.finishHex(), plainDigest(bytes.substr(0, offset))) << cut.size() << " pieces";
  }
  // Many small pieces keep the hashing thread behind the feeder.
  detail::OverlappedSha256 digest;
  for (std::size_t i = 0; i < bytes.size(); i += 100) digest.add(std::string_view(bytes).substr(i, 100));
  EXPECT_EQ(digest.finishHex(), plainDigest(bytes));
}

TEST(OverlappedSha256Test, EndingWithoutFinishingReturns) {
  detail::OverlappedSha256 digest;
  digest.add("abc");
}

}  // namespace
}  // namespace quorvel
