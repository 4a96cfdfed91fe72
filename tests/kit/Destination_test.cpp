// Exports are never written into the Messages folder, whichever path or link
// leads there; folders beside it, however alike in name, are fine.
#include <gtest/gtest.h>

#include "QuorvelKit/ExportBundle.h"
#include "TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(DestinationTest, RefusesTheMessagesFolderAndEverythingUnderIt) {
  const testing::TempDir dir;
  const fs::path messages = dir / "Messages";
  fs::create_directories(messages / "Attachments");
  // Siblings whose names start with "Messages" show that the check compares whole path components,
  // not string prefixes.
  fs::create_directories(dir / "Messages 2");
  fs::create_directories(dir / "Messages2");
  fs::create_symlink(messages, dir / "ToMessages");
  fs::create_symlink(messages / "Attachments", dir / "ToAttachments");
  // The target does not exist yet, but the link still counts as leading into the folder.
  fs::create_symlink(messages / "not-yet", dir / "Dangling");
  // A relative target, resolved against the link's own folder, that passes through the folder and
  // back.
  fs::create_symlink("Messages/../Messages", dir / "Relative");
  // Two links pointing at each other never resolve, so a path through them is refused.
  fs::create_symlink(dir / "LoopB", dir / "LoopA");
  fs::create_symlink(dir / "LoopA", dir / "LoopB");

  // Each case pairs a destination with the folder named as the Messages folder; refused says
  // whether a refusal is expected.
  const struct {
    fs::path destination;
    fs::path folder;
    bool refused;
  } cases[] = {
      {messages, messages, true},
      {messages / "Exports" / "Case", messages, true},  // need not exist
      {messages / "Attachments" / ".." / "x", messages, true},
      {dir / "ToMessages", messages, true},
      {dir / "ToMessages" / "deeper", messages, true},
      {dir / "ToAttachments", messages, true},
      {dir / "Dangling", messages, true},
      {dir / "Relative" / "x", messages, true},
      {messages / "x", dir / "ToMessages", true},  // the folder named through a link
      {dir / "LoopA" / "x", messages, true},       // cannot be shown to lie outside
      {dir / "Messages 2", messages, false},
      {dir / "Messages2" / "x", messages, false},
      {dir.path(), messages, false},
      {messages / ".." / "Exports", messages, false},
  };
  // Only whether a refusal exists is compared here; the full wording is checked once below.
  for (const auto& c : cases) {
    const auto refusal = ExportBundle::destinationRefusal(c.destination, c.folder);
    EXPECT_EQ(refusal.has_value(), c.refused) << c.destination << " in " << c.folder;
  }
  // The refusal puts the destination and folder paths in curly quotes and tells the user to choose
  // another destination.
  const auto refusal = ExportBundle::destinationRefusal(messages / "Exports", messages);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, "\u201C" + (messages / "Exports").string() + "\u201D lies in the Messages folder \u201C" +
                          messages.string() +
                          "\u201D, which Quorvel only reads. Choose a destination outside that folder.");
}

}  // namespace
}  // namespace quorvel
