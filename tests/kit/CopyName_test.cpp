// Names of attachment copies: the Bates number, the row id and the display
// name, shortened in the display name (keeping the extension) so that the
// whole fits the name limit and the part after the Bates number is the same
// on every page.
#include <gtest/gtest.h>

#include <climits>

#include "QuorvelKit/ExportBundle.h"
#include "support/Unicode.h"

namespace quorvel {
namespace {

std::string repeated(std::string_view piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(CopyNameTest, ShortensTheDisplayNameOnlyAsFarAsTheLimitsNeed) {
  const std::string smile = "\xF0\x9F\x98\x80";  // four bytes of UTF-8
  // With the default prefix the longest number is "QV" + 10 digits: 108
  // characters and 228 bytes remain for "-812-" and the name.
  const struct {
    std::string name;
    std::string ending;
  } cases[] = {
      {"IMG_0012.jpeg", "-812-IMG_0012.jpeg"},
      {"odd/name:.heic", "-812-odd-name-.heic"},
      {repeated("a", 103), "-812-" + repeated("a", 103)},  // exactly fits
      {repeated("a", 200) + ".jpeg", "-812-" + repeated("a", 98) + ".jpeg"},
      {repeated("a", 200), "-812-" + repeated("a", 103)},
      // An "extension" over 16 characters is part of the name.
      {repeated("a", 100) + "." + repeated("b", 20), "-812-" + repeated("a", 100) + "." + repeated("b", 2)},
      // Bytes bind before characters: 223 bytes for the name, 4 of them ".jpg".
      {repeated(smile, 100) + ".jpg", "-812-" + repeated(smile, 54) + ".jpg"},
      // One character of 10,001 bytes (a letter under 5,000 marks) is cut
      // between its scalars, and the extension stays: 1 + 109 * 2 + 4 bytes.
      {"a" + repeated("\u0301", 5000) + ".txt", "-812-a" + repeated("\u0301", 109) + ".txt"},
      {"a" + repeated("\u0301", 5000), "-812-a" + repeated("\u0301", 111)},
      {"IMG" + repeated("\u0301", 5000) + ".heic", "-812-IMG" + repeated("\u0301", 107) + ".heic"},
  };
  const ExportOptions options;
  for (const auto& c : cases) {
    const Attachment attachment{.rowID = 812, .transferName = c.name};
    const std::string ending = ExportBundle::attachmentCopyNameEnding(options, attachment);
    EXPECT_EQ(ending, c.ending) << c.name;
    for (const std::optional<std::int64_t> page :
         {std::optional<std::int64_t>(3), std::optional<std::int64_t>(INT_MAX), std::optional<std::int64_t>()}) {
      const std::string name = ExportBundle::attachmentCopyName(options, page, attachment);
      EXPECT_EQ(name, (page ? options.batesNumber(*page) : "page") + ending) << c.name;
      EXPECT_LE(detail::graphemes(name).size(), 120u) << name;
      EXPECT_LE(name.size(), 240u) << name;
    }
  }
  EXPECT_EQ(ExportBundle::attachmentCopyName(options, 3, Attachment{.rowID = 812, .transferName = "IMG_0012.jpeg"}),
            "QV000004-812-IMG_0012.jpeg");
}

TEST(CopyNameTest, ThePrefixLimitCountsTheLongestRowIDOfAttachmentsWithAFile) {
  ExportOptions options;
  std::vector<Message> messages(1);
  messages[0].attachments = {Attachment{.rowID = 5, .fileURL = "/m/Attachments/a"},
                             Attachment{.rowID = 1234567, .fileURL = "/m/Attachments/b"},
                             Attachment{.rowID = INT64_MIN}};  // no file: never copied
  // 120 less 10 digits less "-1234567".
  options.batesPrefix = repeated("P", 102);
  EXPECT_FALSE(ExportBundle::batesPrefixRefusal(options, messages));
  options.batesPrefix += "P";
  const auto refusal = ExportBundle::batesPrefixRefusal(options, messages);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("at most 102 characters."), std::string::npos) << *refusal;
  // Characters of several bytes: 240 bytes less 10 digits and "-1234567" leave 222 bytes, 55 of these.
  options.batesPrefix = repeated("\xF0\x9F\x98\x80", 60);
  EXPECT_NE(ExportBundle::batesPrefixRefusal(options, messages)->find("at most 55 characters."), std::string::npos);
  // A larger first number takes room from the prefix too.
  options.batesPrefix = repeated("P", 100);
  options.batesStart = 1'000'000'000'000;
  EXPECT_TRUE(ExportBundle::batesPrefixRefusal(options, messages));
}

}  // namespace
}  // namespace quorvel
