// SHA256SUMS read by the checkers the receiving side has: GNU coreutils'
// sha256sum and Perl's shasum (as on a Mac).
#include <gtest/gtest.h>

#include <fstream>

#include "ExpectThrow.h"
#include "QuorvelKit/Hashing.h"
#include "QuorvelKit/Sha256Sums.h"
#include "ShellCommands.h"
#include "TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The exit status of `checker` run in `folder` on its SHA256SUMS.
int checkerStatus(const fs::path& folder, const std::string& checker) {
  const std::string status =
      runCommand("cd " + quoted(folder) + " && " + checker + " SHA256SUMS >/dev/null 2>&1; echo $?");
  return std::stoi(status);
}

const std::vector<std::string> kCheckers = {"sha256sum -c --strict", "shasum -a 256 -c"};

// Files under awkward names, and their SHA256SUMS.
class AwkwardNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTools("sha256sum shasum")) GTEST_SKIP() << "sha256sum or shasum is not installed";
    std::vector<ExportBundle::FileDigest> digests;
    for (const std::string& name : names) {
      fs::create_directories((dir / name).parent_path());
      std::ofstream(dir / name, std::ios::binary) << "content of " << name << '\n';
      digests.push_back({name, Hashing::sha256Hex(dir / name)});
    }
    std::ofstream(dir / "SHA256SUMS", std::ios::binary) << ExportBundle::sha256SumsText(digests);
  }

  const std::vector<std::string> names = {
      "Jane Roe \u2014 texts 2024-03-06.pdf",                            // blanks and a dash outside ASCII
      "attachments/QV000002-812-IMG 0012.jpeg",                          // a folder, a blank
      "attachments/QV000003-813-Caf\u00e9 \u65e5\u672c \U0001F600.txt",  // letters and an emoji
      "-leading dash.csv",                                               // reads like an option
      "attachments/--.txt",
  };
  TempDir dir;
};

TEST_F(AwkwardNamesTest, BothCheckersPassAnUntouchedFolder) {
  for (const std::string& checker : kCheckers) EXPECT_EQ(checkerStatus(dir.path(), checker), 0) << checker;
}

TEST_F(AwkwardNamesTest, OneChangedByteOfAnyFileFailsBothCheckers) {
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TempDir scratch;
    fs::copy(dir.path(), scratch.path(), fs::copy_options::recursive);
    std::fstream file(scratch / name, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(3);
    file.put('X');
    file.close();
    for (const std::string& checker : kCheckers) EXPECT_NE(checkerStatus(scratch.path(), checker), 0) << checker;
  }
}

TEST(Sha256SumsTest, NamesTheCheckersCannotReadBackAreRefused) {
  const std::string digest(64, 'a');
  for (const std::string name : {"back\\slash.txt", "line\nfeed.txt", "carriage\rreturn.txt"}) {
    SCOPED_TRACE(name);
    const std::vector<ExportBundle::FileDigest> files = {{"messages.csv", digest}, {name, digest}};
    EXPECT_THROW_MSG(ExportBundle::sha256SumsText(files), ExportBundle::UnlistableNameError,
                     ::testing::HasSubstr("cannot list"));
  }
}

}  // namespace
}  // namespace quorvel
