// Copying attachment files into an export: identical bytes by every kernel
// path, permission bits kept, and no replacing, blocking or half copies.
#include "support/FileWriting.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>

#include "FileSizeLimit.h"
#include "TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using detail::CopyMethod;
using testing::readFile;

constexpr CopyMethod kAllMethods[] = {CopyMethod::copyFileRange, CopyMethod::sendFile, CopyMethod::readWrite};

const char* methodName(CopyMethod method) {
  switch (method) {
    case CopyMethod::copyFileRange: return "copy_file_range";
    case CopyMethod::sendFile: return "sendfile";
    case CopyMethod::readWrite: return "read-write";
  }
  return "?";
}

// Bytes that differ from position to position, so a shifted or repeated block
// shows up as a difference.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2463534242u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state);
  }
  return bytes;
}

void writeFile(const fs::path& path, const std::string& bytes, fs::perms permissions = fs::perms(0644)) {
  std::ofstream(path, std::ios::binary) << bytes;
  fs::permissions(path, permissions);
}

// The errno a copy failed with; 0 when it did not fail.
int copyError(const fs::path& from, const fs::path& to, CopyMethod method = CopyMethod::copyFileRange) {
  try {
    detail::copyNewFile(from, to, method);
    return 0;
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.path1(), from);
    EXPECT_EQ(error.path2(), to);
    return error.code().value();
  }
}

TEST(CopyNewFileTest, CopiesAreByteIdenticalByEveryMethodAndKeepThePermissionBits) {
  const testing::TempDir dir;
  const struct {
    std::size_t size;
    fs::perms permissions;
  } cases[] = {
      {0, fs::perms(0644)},
      {1, fs::perms(0600)},
      {(3u << 20) + 17, fs::perms(0640)},  // several buffers and a partial one
      {(1u << 20), fs::perms(0755)},       // exactly one buffer
      {4096, fs::perms(0444)},             // a read-only original
  };
  for (const CopyMethod method : kAllMethods) {
    for (const auto& c : cases) {
      const std::string name = std::to_string(static_cast<int>(method)) + "-" + std::to_string(c.size);
      const std::string bytes = patterned(c.size);
      writeFile(dir / (name + ".src"), bytes, c.permissions);
      detail::copyNewFile(dir / (name + ".src"), dir / (name + ".copy"), method);
      EXPECT_EQ(readFile(dir / (name + ".copy")), bytes) << methodName(method) << " " << c.size;
      EXPECT_EQ(fs::status(dir / (name + ".copy")).permissions(), c.permissions) << methodName(method);
    }
  }
}

TEST(CopyNewFileTest, CopiesAFileWhoseSizeReadsZero) {
  // Files of /proc report 0 bytes and have content; the kernel copy calls may
  // answer "end of file" at once.
  const testing::TempDir dir;
  for (const CopyMethod method : kAllMethods) {
    const fs::path copy = dir / methodName(method);
    detail::copyNewFile("/proc/version", copy, method);
    EXPECT_EQ(readFile(copy), readFile("/proc/version")) << methodName(method);
    EXPECT_FALSE(readFile(copy).empty());
  }
}

TEST(CopyNewFileTest, CopiesAcrossFileSystems) {
  // /dev/shm is a memory file system on Linux; copying from it into the
  // temporary folder crosses file systems, where copy_file_range may decline.
  const fs::path shm = "/dev/shm";
  if (::access(shm.c_str(), W_OK) != 0) GTEST_SKIP() << "no writable /dev/shm";
  const fs::path source = shm / ("quorvel-copy-" + std::to_string(::getpid()));
  const std::string bytes = patterned((2u << 20) + 5);
  writeFile(source, bytes);
  const testing::TempDir dir;
  const int error = copyError(source, dir / "copy");
  fs::remove(source);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(readFile(dir / "copy"), bytes);
}

TEST(CopyNewFileTest, NeverReplacesAnExistingItem) {
  const testing::TempDir dir;
  writeFile(dir / "source", "new bytes");
  writeFile(dir / "taken", "old bytes");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  EXPECT_EQ(copyError(dir / "source", dir / "taken"), EEXIST);
  EXPECT_EQ(readFile(dir / "taken"), "old bytes");
  EXPECT_EQ(copyError(dir / "source", dir / "folder"), EEXIST);
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  // Not even through a link that points at nothing yet.
  EXPECT_EQ(copyError(dir / "source", dir / "dangling"), EEXIST);
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(CopyNewFileTest, RefusesWhatIsNotARegularFileWithoutWaiting) {
  const testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  fs::create_directory(dir / "folder");
  const struct {
    fs::path source;
    int error;
  } cases[] = {
      {dir / "pipe", ENOTSUP},  // nobody writes to it: opening or reading it could wait forever
      {dir / "folder", EISDIR},
      {"/dev/null", ENOTSUP},
      {dir / "missing", ENOENT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(copyError(c.source, dir / "copy"), c.error) << c.source;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "copy"))) << c.source;
  }
}

TEST(CopyNewFileTest, ACopyThatFailsMidwayLeavesNoHalfFile) {
  const testing::TempDir dir;
  const std::string bytes = patterned(3u << 20);
  writeFile(dir / "source", bytes);

  int errors[std::size(kAllMethods)] = {};
  {
    // With files limited to 1 MiB the kernel refuses the rest of the copy
    // (EFBIG) after the first megabyte, by every method.
    const testing::FileSizeLimit limit(1 << 20);
    for (std::size_t i = 0; i < std::size(kAllMethods); ++i) {
      errors[i] = copyError(dir / "source", dir / ("copy" + std::to_string(i)), kAllMethods[i]);
    }
  }
  for (std::size_t i = 0; i < std::size(kAllMethods); ++i) {
    EXPECT_EQ(errors[i], EFBIG) << methodName(kAllMethods[i]);
    EXPECT_FALSE(fs::exists(dir / ("copy" + std::to_string(i)))) << methodName(kAllMethods[i]);
  }
  EXPECT_EQ(readFile(dir / "source"), bytes);
}

TEST(CopyNewFileThroughTest, HandsOnExactlyTheBytesOfTheCopyInOrder) {
  // Empty, within one buffer, at its edge, across several with a short tail.
  const std::size_t sizes[] = {0, 1000, 1u << 20, (1u << 20) + 1, (5u << 20) / 2};
  const testing::TempDir dir;
  for (const std::size_t size : sizes) {
    const std::string name = std::to_string(size);
    writeFile(dir / (name + ".src"), patterned(size), fs::perms(0640));
    std::string seen;
    std::size_t pieces = 0;
    detail::copyNewFileThrough(dir / (name + ".src"), dir / (name + ".copy"), [&](std::string_view piece) {
      EXPECT_FALSE(piece.empty()) << size;
      EXPECT_LE(piece.size(), std::size_t{1} << 20) << size;
      seen.append(piece);
      ++pieces;
    });
    EXPECT_EQ(readFile(dir / (name + ".copy")), patterned(size)) << size;
    EXPECT_EQ(seen, patterned(size)) << size;
    EXPECT_EQ(pieces, (size + (1u << 20) - 1) >> 20) << size;
    EXPECT_EQ(fs::status(dir / (name + ".copy")).permissions(), fs::perms(0640)) << size;
  }
}

TEST(CopyNewFileThroughTest, AHandlerThatThrowsLeavesNoCopyAndARefusedPieceIsNeverHandedOn) {
  const testing::TempDir dir;
  writeFile(dir / "source", patterned(3u << 20));
  struct Stop {};
  std::size_t pieces = 0;
  EXPECT_THROW(detail::copyNewFileThrough(dir / "source", dir / "copy",
                                          [&](std::string_view) {
                                            if (++pieces == 2) throw Stop{};
                                          }),
               Stop);
  EXPECT_FALSE(fs::exists(dir / "copy"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // A piece the kernel refused to write is never handed on.
  std::size_t handed = 0;
  int error = 0;
  {
    const testing::FileSizeLimit limit(1 << 20);
    try {
      detail::copyNewFileThrough(dir / "source", dir / "copy", [&](std::string_view piece) { handed += piece.size(); });
    } catch (const fs::filesystem_error& failure) {
      error = failure.code().value();
    }
  }
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(handed, std::size_t{1} << 20);
  EXPECT_FALSE(fs::exists(dir / "copy"));
}

TEST(CopyNewFileTest, CopiesAFileBeyondTheTwoGibibyteLine) {
  // A sparse original of 3 GiB plus a little, with marks before and after
  // the 2 GiB line where 32-bit offsets would wrap. The copy is not sparse,
  // so it needs that much free space.
  const testing::TempDir dir;
  constexpr std::uint64_t kSize = (3ull << 30) + 4099;
  if (fs::space(dir.path()).available < kSize + (4ull << 30)) GTEST_SKIP() << "not enough free disk space";

  const fs::path source = dir / "sparse";
  writeFile(source, "");
  ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(kSize)), 0);
  const std::uint64_t marks[] = {0, (2ull << 30) - 1, 2ull << 30, (2ull << 30) + 1, kSize - 1};
  {
    const int fd = ::open(source.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const std::uint64_t at : marks) {
      const char mark = static_cast<char>('A' + at % 23);
      ASSERT_EQ(::pwrite(fd, &mark, 1, static_cast<off_t>(at)), 1);
    }
    ::close(fd);
  }

  detail::copyNewFile(source, dir / "copy");
  fs::remove(source);
  ASSERT_EQ(fs::file_size(dir / "copy"), kSize);
  const int fd = ::open((dir / "copy").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (const std::uint64_t at : marks) {
    char byte = 0;
    ASSERT_EQ(::pread(fd, &byte, 1, static_cast<off_t>(at)), 1);
    EXPECT_EQ(byte, static_cast<char>('A' + at % 23)) << at;
  }
  const std::uint64_t zeros[] = {1, 1ull << 30, (2ull << 30) + 2, kSize - 2};
  for (const std::uint64_t at : zeros) {
    char byte = 1;
    ASSERT_EQ(::pread(fd, &byte, 1, static_cast<off_t>(at)), 1);
    EXPECT_EQ(byte, '\0') << at;
  }
  ::close(fd);
}

// The error a whole-file write failed with; 0 when it did not fail.
int writeError(const fs::path& path, std::string_view bytes, detail::ExistingItem existing) {
  try {
    detail::writeAtomically(path, bytes, existing);
    return 0;
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.path1(), path);
    return error.code().value();
  }
}

std::size_t entryCount(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(WriteAtomicallyTest, ReplacesOnlyWhenAskedAndLeavesNoTemporaryFile) {
  const testing::TempDir dir;
  writeFile(dir / "taken", "old bytes");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  using detail::ExistingItem;
  EXPECT_EQ(writeError(dir / "taken", "new bytes", ExistingItem::keep), EEXIST);
  EXPECT_EQ(readFile(dir / "taken"), "old bytes");
  EXPECT_EQ(writeError(dir / "dangling", "new bytes", ExistingItem::keep), EEXIST);
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_EQ(writeError(dir / "taken", "new bytes", ExistingItem::replace), 0);
  EXPECT_EQ(readFile(dir / "taken"), "new bytes");
  // A name near the 255-byte limit still gets its temporary file beside it.
  const std::string longName(250, 'n');
  EXPECT_EQ(writeError(dir / longName, "long", ExistingItem::keep), 0);
  EXPECT_EQ(readFile(dir / longName), "long");
  EXPECT_EQ(entryCount(dir.path()), 3u);
}

TEST(WriteAtomicallyTest, AWriteThatFailsMidwayLeavesTheEarlierFileAsItWas) {
  const testing::TempDir dir;
  writeFile(dir / "exhibit.pdf", "the earlier exhibit");
  int error = 0;
  {
    // As on a full disk: the new bytes do not fit.
    const testing::FileSizeLimit limit(1 << 20);
    error = writeError(dir / "exhibit.pdf", patterned(2u << 20), detail::ExistingItem::replace);
  }
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(readFile(dir / "exhibit.pdf"), "the earlier exhibit");
  EXPECT_EQ(entryCount(dir.path()), 1u);
}

// A write stopped between its chunks leaves neither the file nor its
// temporary file, and an earlier file at the name stays as it was; one that
// is not stopped is whole.
TEST(WriteAtomicallyTest, AWriteStoppedBetweenChunksLeavesNothingOfIt) {
  struct Stop {};
  const testing::TempDir dir;
  writeFile(dir / "earlier.csv", "the earlier index");
  const detail::OpenFolder folder = detail::openFolder(dir.path());
  const std::string bytes = patterned((3u << 20) + 5);
  const struct {
    const char* name;
    detail::ExistingItem existing;
  } cases[] = {{"new.csv", detail::ExistingItem::keep}, {"earlier.csv", detail::ExistingItem::replace}};
  for (const auto& c : cases) {
    int calls = 0;
    EXPECT_THROW(detail::writeAtomically(folder, c.name, bytes, c.existing,
                                         [&calls] {
                                           if (++calls == 2) throw Stop{};
                                         }),
                 Stop)
        << c.name;
    EXPECT_EQ(calls, 2) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir / "new.csv"));
  EXPECT_EQ(readFile(dir / "earlier.csv"), "the earlier index");
  EXPECT_EQ(entryCount(dir.path()), 1u);

  int calls = 0;
  detail::writeAtomically(folder, "new.csv", bytes, detail::ExistingItem::keep, [&calls] { ++calls; });
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(readFile(dir / "new.csv"), bytes);
}

}  // namespace
}  // namespace quorvel
