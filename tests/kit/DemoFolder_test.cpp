// The bundled demo folder: every conversation lists and loads, and the cases
// it exists to show (merged services, group events, reactions, edits and
// unsends, attributedBody-only text, missing files) come through.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "DemoFolder.h"
#include "MessagesFolderWriter.h"
#include "QuorvelKit/AttributedBody.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "TempDir.h"

namespace quorvel {
namespace {

class DemoFolderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempDir();
    demo::writeDemoFolderAtomically(folder_->path() / "Messages");
    library_ = new MessagesLibrary(folder_->path() / "Messages");
  }
  static void TearDownTestSuite() {
    delete library_;
    delete folder_;
  }

  static const MessagesLibrary& library() { return *library_; }

  static Conversation conversation(const std::string& id) {
    for (const auto& c : library().conversations()) {
      if (c.id == id) return c;
    }
    ADD_FAILURE() << "not listed: " << id;
    return {};
  }

  static const Message* find(const std::vector<Message>& messages, const std::string& text) {
    for (const auto& m : messages) {
      if (m.text == text) return &m;
    }
    ADD_FAILURE() << "no message " << text;
    return nullptr;
  }

 private:
  static inline testing::TempDir* folder_ = nullptr;
  static inline MessagesLibrary* library_ = nullptr;
};

// Many demo texts live only in attributedBody; without a reader for it those
// rows cannot show, so the cases that need them wait for it.
const std::string kSam = "sam.okafor@example.com";
const std::string kMaya = "+12125550182";
const std::string kDad = "+14155550199";
const std::string kLeo = "leo.hart@example.com";
const std::string kGroup = "+12125550182,+13125550163,sam.okafor@example.com|Lake House Weekend";

TEST_F(DemoFolderTest, ListsFiveConversationsWithTheRichestFirstByCount) {
  const auto conversations = library().conversations();
  std::map<std::string, Conversation> byID;
  for (const auto& c : conversations) byID[c.id] = c;
  ASSERT_EQ(byID.size(), 5u);
  for (const auto& id : {kSam, kMaya, kDad, kLeo, kGroup}) EXPECT_TRUE(byID.count(id)) << id;

  const auto richest = std::max_element(conversations.begin(), conversations.end(),
                                        [](const auto& a, const auto& b) { return a.messageCount < b.messageCount; });
  EXPECT_EQ(richest->id, kSam);
  EXPECT_GE(richest->messageCount, 200);

  // The same number on iMessage and SMS, stored two ways, is one conversation.
  const auto& maya = byID[kMaya];
  EXPECT_EQ(maya.chatRowIDs, (std::vector<std::int64_t>{1, 2}));
  ASSERT_EQ(maya.participants.size(), 1u);
  EXPECT_FALSE(maya.isGroup);

  const auto& group = byID[kGroup];
  EXPECT_TRUE(group.isGroup);
  EXPECT_EQ(group.displayName, "Lake House Weekend");
  EXPECT_EQ(group.participants.size(), 3u);

  int total = 0;
  for (const auto& c : conversations) total += c.messageCount;
  EXPECT_GE(total, 300);
}

TEST_F(DemoFolderTest, EveryConversationLoadsWithNothingSkipped) {
  int attachments = 0, unavailable = 0;
  for (const auto& c : library().conversations()) {
    const auto load = library().load(c);
    EXPECT_FALSE(load.messages.empty()) << c.id;
    // Every stored row has something to show: text (in the column or only in
    // attributedBody), an event, an attachment or an unsend.
    EXPECT_EQ(load.skippedRows, 0) << c.id;
    EXPECT_TRUE(std::is_sorted(load.messages.begin(), load.messages.end(),
                               [](const Message& a, const Message& b) { return a.date < b.date; }));
    attachments += load.attachmentCount;
    unavailable += load.unavailableAttachmentCount;
  }
  EXPECT_EQ(attachments, 8);
  EXPECT_EQ(unavailable, 1);  // the offloaded HEIC photo
}

TEST_F(DemoFolderTest, GroupEventsReadAsSentences) {
  std::vector<std::string> events;
  for (const auto& m : library().messages(conversation(kGroup))) {
    if (m.kind.isEvent()) events.push_back(*m.kind.eventText);
  }
  EXPECT_EQ(events, (std::vector<std::string>{
                        "+12125550182 named the conversation \u201CLake House\u201D",
                        "You added +16465550119 to the conversation",
                        "+13125550163 named the conversation \u201CLake House Weekend\u201D",
                        "+17185550134 left the conversation",
                        "sam.okafor@example.com changed the group photo",
                        "+13125550163 removed +16465550119 from the conversation",
                    }));
}

TEST_F(DemoFolderTest, ReactionsEditsAndUnsendsStandOnTheirMessages) {
  const auto messages = library().messages(conversation(kSam));

  const auto* job = find(messages, "I got the job!!!");
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->reactions.size(), 2u);
  EXPECT_EQ(job->reactions[0].kind, ReactionKind::emoji);
  EXPECT_EQ(job->reactions[0].emoji, "🎉");
  EXPECT_EQ(job->reactions[1].kind, ReactionKind::emphasized);  // the emoji reaction stays beside it

  const auto* party = find(messages, "Halloween party at Dana’s on Thursday?");
  ASSERT_NE(party, nullptr);
  EXPECT_TRUE(party->reactions.empty());  // liked, then the like removed

  const auto* edited = find(messages, "Dinner at 8 at Rosalie’s? They had no 7:30 table");
  ASSERT_NE(edited, nullptr);
  EXPECT_TRUE(edited->editedDate.has_value());
  EXPECT_GT(*edited->editedDate, edited->date);

  // One unsent the older way (date_retracted), one the newer (an emptying edit).
  const auto unsent =
      std::count_if(messages.begin(), messages.end(), [](const Message& m) { return m.retractedDate && !m.text; });
  EXPECT_EQ(unsent, 2);

  // The owner's texts from December on exist only in attributedBody.
  const auto* late = find(messages, "Happy New Year!! Here’s to a calmer one");
  ASSERT_NE(late, nullptr);
  EXPECT_TRUE(late->isFromMe);
}

TEST_F(DemoFolderTest, AttachmentsResolveInsideTheFolder) {
  std::map<std::string, Attachment> byName;
  for (const auto& id : {kSam, kMaya, kDad, kLeo, kGroup}) {
    for (const auto& m : library().messages(conversation(id))) {
      for (const auto& a : m.attachments) byName[a.displayName()] = a;
    }
  }
  ASSERT_EQ(byName.size(), 8u);
  for (const auto& name : {"IMG_0001.jpeg", "IMG_2231.jpeg", "IMG_0458.jpeg", "GroupPhoto.jpeg"}) {
    EXPECT_TRUE(byName[name].isImage()) << name;
    EXPECT_FALSE(byName[name].unavailabilityReason()) << name;
  }
  // Stored as an absolute path into another user's home folder.
  EXPECT_TRUE(byName["IMG_0458.jpeg"].fileURL.has_value());
  EXPECT_TRUE(byName["Screenshot 2024-10-30 at 12.19.44 PM.png"].isImage());
  EXPECT_TRUE(byName["IMG_0519.MOV"].isVideo());
  EXPECT_FALSE(byName["Audio Message.caf"].unavailabilityReason());
  EXPECT_EQ(byName["IMG_0461.HEIC"].unavailabilityReason(),
            "Original file is not available or readable in the selected Messages folder");
}

TEST_F(DemoFolderTest, OwnerAddressDependsOnTheConversation) {
  EXPECT_EQ(library().ownerIdentifier(conversation(kSam)), "jordan.reyes@example.com");
  EXPECT_EQ(library().ownerIdentifier(conversation(kDad)), "+12125550147");
}

TEST(DemoFolderWriting, SameBytesEveryRun) {
  testing::TempDir a, b;
  demo::writeDemoFolder(a.path());
  demo::writeDemoFolder(b.path());
  EXPECT_EQ(testing::readFile(a / "chat.db"), testing::readFile(b / "chat.db"));
}

}  // namespace
}  // namespace quorvel
