// Hashing the listed files on worker threads: the rows equal those of one
// thread hashing in turn, in the order asked for, and a file that cannot be
// read surfaces as the error it gave.
#include "bundle/ListedFileHasher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "TempDir.h"
#include "support/FileWriting.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using ExportBundle::ListedFile;

class ListedFileHasherTest : public ::testing::Test {
 protected:
  ListedFile file(const std::string& name, std::size_t size) {
    std::ofstream out(folder.path() / name, std::ios::binary);
    std::string bytes(size, '\0');
    for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>((k * 131 + name.size() * 7) % 251);
    out << bytes;
    return {name, folder.path() / name};
  }

  testing::TempDir folder;
  detail::ListedFileOpener open = [this](const ListedFile& listed) {
    return detail::openFile(detail::openFolder(folder.path()), listed.name);
  };
};

TEST_F(ListedFileHasherTest, RowsEqualTheSequentialHashInTheOrderAskedFor) {
  // Sizes around the 1 MiB chunk, so that files end within, at and past one.
  const std::size_t sizes[] = {0, 1, 4095, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, (2u << 20) + 17};
  std::vector<ListedFile> files;
  for (int k = 0; k < 140; ++k) {
    files.push_back(file("file-" + std::to_string(k), sizes[static_cast<std::size_t>(k) % std::size(sizes)]));
  }
  const std::vector<detail::ListedRow> sequential = detail::hashListedFiles(files, open, {});

  detail::ListedFileHasher hasher(open, 4);
  for (const ListedFile& listed : files) hasher.add(listed);
  // Asked for in another order than added, as the writer does for messages.csv.
  std::vector<ListedFile> asked(files.rbegin(), files.rend());
  std::vector<std::size_t> counts;
  const std::vector<detail::ListedRow> rows =
      hasher.rows(asked, [&counts](std::size_t hashed) { counts.push_back(hashed); }, 10, {});

  ASSERT_EQ(rows.size(), files.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const detail::ListedRow& expected = sequential[files.size() - 1 - k];
    EXPECT_EQ(rows[k].name, expected.name) << k;
    EXPECT_EQ(rows[k].size, expected.size) << k;
    EXPECT_EQ(rows[k].sha256, expected.sha256) << k;
  }
  ASSERT_EQ(counts.size(), files.size());
  for (std::size_t k = 0; k < counts.size(); ++k) EXPECT_EQ(counts[k], 11 + k);
}

TEST_F(ListedFileHasherTest, AFileThatCannotBeOpenedSurfacesAsItsErrorWhenItsRowIsReached) {
  const std::vector<ListedFile> files = {file("first", 100), {"gone", folder.path() / "gone"}, file("third", 100)};
  detail::ListedFileHasher hasher(open, 3);
  for (const ListedFile& listed : files) hasher.add(listed);
  std::size_t taken = 0;
  try {
    hasher.rows(files, [&taken](std::size_t hashed) { taken = hashed; }, 0, {});
    FAIL() << "no error";
  } catch (const fs::filesystem_error& failure) {
    EXPECT_EQ(failure.code(), std::errc::no_such_file_or_directory);
  }
  EXPECT_EQ(taken, 1u);
}

}  // namespace
}  // namespace quorvel
