/*
 * Checks the file's SHA-256 hex digest against reference values on both sides of a 1 MiB chunk. It
 * also checks that the descriptor overload calls its hook once per chunk and lets a throw from it
 * escape, and that a missing path or a folder throws filesystem_error.
 */
#include "QuorvelKit/Hashing.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "MessagesFolderWriter.h"
#include "TempDir.h"
#include "support/FileDescriptor.h"

namespace quorvel {
namespace {

TEST(HashingTest, DigestsMatchKnownValuesAroundTheChunkBoundary) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    const char* digest;
  };
  // Reference digests from sha256sum over the same bytes.
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"one chunk", std::string(1048576, 'a'), "9bc1b2a288b26af7257a36277ae3816a7d4f16e89c1e7e77d0a5c48bad62b360"},
      {"chunk and a byte", std::string(1048577, 'a'),
       "4a3f0c0c213adea174f9a3d4c13177315b588bdb2e9c1012d3d0bf0453ca0f6a"},
  };
  for (const auto& c : cases) {
    const auto path = dir / c.name;
    fixtures::MessagesFolderWriter::writeRaw(path, c.bytes);
    EXPECT_EQ(Hashing::sha256Hex(path), c.digest) << c.name;
  }
}

// The call between chunks changes no digest, comes once per chunk read, and
// what it throws leaves the hashing with no digest.
TEST(HashingTest, TheCallBetweenChunksComesPerChunkAndMayStopTheHashing) {
  struct Stop {};
  testing::TempDir dir;
  const auto path = dir / "three chunks";
  // 2 MiB plus one byte makes three chunks of 1 MiB: two full and one of a single byte.
  fixtures::MessagesFolderWriter::writeRaw(path, std::string((2u << 20) + 1, 'a'));
  // Each hash gets a fresh descriptor because the earlier one was read to its end. The temporary
  // lives to the end of the full expression, so get() stays valid throughout.
  const auto open = [&path] { return detail::FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); };
  int calls = 0;
  EXPECT_EQ(Hashing::sha256Hex(open().get(), path, [&calls] { ++calls; }), Hashing::sha256Hex(path));
  EXPECT_EQ(calls, 3);
  calls = 0;
  EXPECT_THROW(Hashing::sha256Hex(open().get(), path,
                                  [&calls] {
                                    if (++calls == 2) throw Stop{};
                                  }),
               Stop);
  // Exactly two calls shows that no hook call follows the throw.
  EXPECT_EQ(calls, 2);
}

TEST(HashingTest, AMissingFileThrowsTheFileError) {
  testing::TempDir dir;
  EXPECT_THROW(Hashing::sha256Hex(dir / "missing"), std::filesystem::filesystem_error);
  EXPECT_THROW(Hashing::sha256Hex(dir.path()), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace quorvel
