// Opening attachment files only where they really lie inside the Messages
// folder: links inside it keep working, links out of it, swapped folders and
// things that are not files are refused.
#include "support/ConfinedFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using detail::ConfinedFile;
using detail::FolderConfinement;
using Refusal = ConfinedFile::Refusal;

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string readAll(int fd) {
  std::string bytes;
  char buffer[256];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

class ConfinedFileTest : public ::testing::Test {
 protected:
  ConfinedFileTest() {
    fs::create_directories(messages / "Attachments/ab");
    fs::create_directories(messages / "Other");
    fs::create_directories(outside);
    writeFile(messages / "Attachments/ab/photo.jpg", "inside");
    writeFile(messages / "Other/kept.jpg", "kept elsewhere in the folder");
    writeFile(outside / "secret.txt", "outside");
    fs::create_symlink("../../Other/kept.jpg", messages / "Attachments/ab/relative.jpg");
    fs::create_symlink(messages / "Other/kept.jpg", messages / "Attachments/ab/absolute.jpg");
    fs::create_symlink(outside / "secret.txt", messages / "Attachments/ab/out.jpg");
    fs::create_symlink(outside, messages / "Attachments/away");
    fs::create_directory(messages / "Attachments/folder.jpg");
    ::mkfifo((messages / "Attachments/pipe.mov").c_str(), 0644);
  }

  testing::TempDir dir;
  const fs::path messages = dir / "Messages";
  const fs::path outside = dir / "Elsewhere";
};

TEST_F(ConfinedFileTest, OpensOnlyRegularFilesThatReallyLieInsideTheFolder) {
  const struct {
    const char* relative;
    Refusal refusal;
    const char* bytes;
  } cases[] = {
      {"Attachments/ab/photo.jpg", Refusal::none, "inside"},
      {"Attachments/ab/relative.jpg", Refusal::none, "kept elsewhere in the folder"},
      {"Attachments/ab/absolute.jpg", Refusal::none, "kept elsewhere in the folder"},
      {"Attachments/ab/out.jpg", Refusal::outsideFolder, ""},
      {"Attachments/away/secret.txt", Refusal::outsideFolder, ""},
      {"Attachments/folder.jpg", Refusal::notRegularFile, ""},
      {"Attachments/pipe.mov", Refusal::notRegularFile, ""},  // nobody writes to it: must not wait
      {"Attachments/missing.jpg", Refusal::unreadable, ""},
  };
  // The folder named directly, and through a link to it: what counts is where it really is.
  fs::create_symlink(messages, dir / "LinkToMessages");
  for (const fs::path& root : {messages, dir / "LinkToMessages"}) {
    const FolderConfinement confinement(root);
    for (const auto& c : cases) {
      const ConfinedFile file = confinement.open(root / c.relative);
      EXPECT_EQ(file.refusal, c.refusal) << root << " " << c.relative;
      EXPECT_EQ(static_cast<bool>(file.descriptor), c.refusal == Refusal::none) << c.relative;
      if (file.descriptor) {
        EXPECT_EQ(readAll(file.descriptor.get()), c.bytes) << c.relative;
      }
    }
  }
  // No bound: any regular file, still never a folder or a pipe.
  const FolderConfinement unbounded({});
  EXPECT_EQ(unbounded.open(outside / "secret.txt").refusal, Refusal::none);
  EXPECT_EQ(unbounded.open(messages / "Attachments/pipe.mov").refusal, Refusal::notRegularFile);
  // A folder that is gone admits nothing.
  EXPECT_EQ(FolderConfinement(dir / "Gone").open(outside / "secret.txt").refusal, Refusal::outsideFolder);
}

TEST_F(ConfinedFileTest, AFolderSwappedForALinkAfterThePathWasPlacedIsRefused) {
  const FolderConfinement confinement(messages);
  const fs::path placed = messages / "Attachments/ab/photo.jpg";
  ASSERT_EQ(confinement.open(placed).refusal, Refusal::none);
  // The folder on the way to the file now leads out of the Messages folder.
  fs::rename(messages / "Attachments/ab", messages / "Attachments/ab-old");
  writeFile(outside / "photo.jpg", "outside file under the same name");
  fs::create_symlink(outside, messages / "Attachments/ab");
  const ConfinedFile file = confinement.open(placed);
  EXPECT_EQ(file.refusal, Refusal::outsideFolder);
  EXPECT_FALSE(file.descriptor);
}

}  // namespace
}  // namespace quorvel
