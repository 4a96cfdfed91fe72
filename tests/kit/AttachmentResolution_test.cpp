// Placing stored attachment locations inside the chosen folder, and what an
// attachment reports about itself.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "FixtureFolder.h"
#include "QuorvelKit/MessagesLibrary.h"

namespace quorvel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Fixture that writes two attachment files into a fresh Messages folder and opens a
// MessagesLibrary on it, so each test asks resolveAttachmentPath about stored locations against a
// known tree.
class AttachmentResolutionTest : public ::testing::Test {
 protected:
  // The fixture is closed before the library is constructed, so the library is opened on a folder
  // whose files are already written; the second name holds a blank, which the file-URL case spells
  // as %20.
  void SetUp() override {
    f.attachmentFile("ab/12/UUID-1/IMG_0001.jpeg", "jpeg");
    f.attachmentFile("cd/34/UUID-2/My Photo.png", "png");
    f.close();
    library = std::make_unique<MessagesLibrary>(f.folder());
  }
  std::optional<fs::path> resolve(const std::string& stored) { return library->resolveAttachmentPath(stored); }
  // Builds an expected result by joining the relative part under the chosen folder's Attachments
  // subfolder, spelled from the folder as given.
  fs::path inside(const std::string& relative) { return f.folder() / "Attachments" / relative; }

  // Declared before library, so members are destroyed in reverse order and the library goes before
  // the folder it reads.
  FixtureFolder f;
  std::unique_ptr<MessagesLibrary> library;
};

// Every accepted form differs only in what comes before the Attachments segment: home-relative,
// another absolute home, bare relative, the chosen folder's own path, or a file URL. The part
// after the segment is joined under the chosen folder, so "Attachments/cd/34/UUID-2/My Photo.png"
// and the URL ending in "My%20Photo.png" both give inside("cd/34/UUID-2/My Photo.png"), with %20
// decoded to a blank and any query or fragment dropped.
TEST_F(AttachmentResolutionTest, StoredLocationsThatResolveIntoTheChosenFolder) {
  const std::string root = f.folder().string();
  const std::pair<std::string, fs::path> cases[] = {
      {"~/Library/Messages/Attachments/ab/12/UUID-1/IMG_0001.jpeg", inside("ab/12/UUID-1/IMG_0001.jpeg")},
      {"/Users/jane/Library/Messages/Attachments/ab/12/UUID-1/IMG_0001.jpeg", inside("ab/12/UUID-1/IMG_0001.jpeg")},
      {"Attachments/cd/34/UUID-2/My Photo.png", inside("cd/34/UUID-2/My Photo.png")},
      {root + "/Attachments/cd/34/UUID-2/My Photo.png", inside("cd/34/UUID-2/My Photo.png")},
      {"file://" + root + "/Attachments/cd/34/UUID-2/My%20Photo.png", inside("cd/34/UUID-2/My Photo.png")},
      {"file:///Users/jane/Library/Messages/Attachments/ab/12/UUID-1/IMG_0001.jpeg",
       inside("ab/12/UUID-1/IMG_0001.jpeg")},
      // Only the URL's path counts, whatever host it names.
      {"file://otherhost/Users/jane/Library/Messages/Attachments/ab/x.jpg", inside("ab/x.jpg")},
      {"file://localhost" + root + "/Attachments/ab/x.jpg?size=1#top", inside("ab/x.jpg")},
      // A path that runs on below a file resolves; the file simply is not there.
      {"Attachments/ab/12/UUID-1/IMG_0001.jpeg/below", inside("ab/12/UUID-1/IMG_0001.jpeg/below")},
      // Empty components are dropped; the file need not exist.
      {"~/Library/Messages/Attachments//zz//missing.heic", inside("zz/missing.heic")},
      // The chosen folder's own name plays no role.
      {"/var/mobile/Library/SMS/Library/Messages/Attachments/ab/x.jpg", inside("ab/x.jpg")},
  };
  // ASSERT_TRUE ends the test before an empty optional would be dereferenced, and the streamed
  // string names the failing case.
  for (const auto& [stored, expected] : cases) {
    const auto resolved = resolve(stored);
    ASSERT_TRUE(resolved) << stored;
    EXPECT_EQ(*resolved, expected) << stored;
  }
}

// Refusal covers "." and ".." segments even where they would stay inside, the Attachments folder
// itself with or without a trailing slash, other subfolders such as StickerCache, places outside
// or at the folder root, encoded dots, file URLs without a path, malformed or NUL percent escapes,
// and the empty string.
TEST_F(AttachmentResolutionTest, StoredLocationsThatAreRefused) {
  const std::string root = f.folder().string();
  const std::string refused[] = {
      "~/Library/Messages/Attachments/../chat.db",
      "~/Library/Messages/Attachments/./ab/12/UUID-1/IMG_0001.jpeg",
      "Attachments/ab/../../../../etc/passwd",
      "~/Library/Messages/Attachments",
      "~/Library/Messages/Attachments/",
      "Attachments/",
      "~/Library/Messages/StickerCache/ab/sticker.heic",
      "/etc/passwd",
      "/tmp/Attachments/ab/x.jpg",
      root + "/chat.db",
      "file://" + root + "/Attachments/%2e%2e/chat.db",
      "file://",
      "file://host-without-path",
      "file://" + root + "/Attachments/bad%zzescape",
      "file://" + root + "/Attachments/ab/nul%00byte",
      "",
      "Attachments/ab/\n/../x",
  };
  for (const auto& stored : refused) EXPECT_FALSE(resolve(stored)) << stored;
}

// Links here point out of the folder, into it, back at the database, nowhere and at each other;
// acceptance depends on where a link finally leads, while an accepted result keeps the link's own
// name.
TEST_F(AttachmentResolutionTest, SymbolicLinksMayNotLeadOutOfTheFolder) {
  TempDir outside;
  fixtures::MessagesFolderWriter::writeRaw(outside / "secret.txt", "secret");
  fs::create_symlink(outside.path(), inside("out"));
  fs::create_symlink(outside / "secret.txt", inside("ab/secret-link.txt"));
  fs::create_symlink(inside("cd/34"), inside("in"));
  fs::create_symlink("../../cd/34/UUID-2/My Photo.png", inside("ab/12/relative-link.png"));
  fs::create_symlink("../chat.db", inside("db-link"));

  // Dangling links are judged by where they point, so that a file appearing
  // there later is never reached from inside the folder.
  fs::create_symlink(outside / "not-yet", inside("dangling-out"));
  fs::create_symlink("../Attachments/cd/not-yet.png", inside("dangling-in"));
  // The two links name each other, so following them can never reach a final target.
  fs::create_symlink("loop-b", inside("loop-a"));
  fs::create_symlink("loop-a", inside("loop-b"));

  EXPECT_FALSE(resolve("Attachments/out/secret.txt"));
  EXPECT_FALSE(resolve("Attachments/ab/secret-link.txt"));
  EXPECT_FALSE(resolve("Attachments/dangling-out"));
  EXPECT_FALSE(resolve("Attachments/dangling-out/file.jpg"));
  // The target lies inside the folder, so the link is accepted even though nothing is there yet.
  EXPECT_EQ(resolve("Attachments/dangling-in"), inside("dangling-in"));
  EXPECT_FALSE(resolve("Attachments/loop-a"));
  // Links pointing back to the database (inside the folder, outside Attachments) are accepted
  // by the containment rule, which guards the folder, not the subfolder.
  EXPECT_TRUE(resolve("Attachments/db-link"));
  // A link to another place inside the folder is accepted and keeps its own name.
  EXPECT_EQ(resolve("Attachments/in/UUID-2/My Photo.png"), inside("in/UUID-2/My Photo.png"));
  // The relative target is read from the link's directory ab/12, up two levels to Attachments and
  // down to cd/34, so it stays inside.
  EXPECT_EQ(resolve("Attachments/ab/12/relative-link.png"), inside("ab/12/relative-link.png"));
}

// Dots in the chosen folder are removed while a link in its spelling is kept as written. The
// dotted path climbs to the parent and back down by the name Messages, which relies on the fixture
// folder having that name.
TEST(AttachmentResolutionRootTest, AFolderReachedThroughALinkOrDotsResolvesToItsStandardForm) {
  FixtureFolder f;
  f.attachmentFile("ab/x.jpg");
  f.close();
  const fs::path viaDots = f.folder() / ".." / "Messages" / ".";
  MessagesLibrary dotted(viaDots);
  EXPECT_EQ(dotted.resolveAttachmentPath("~/Library/Messages/Attachments/ab/x.jpg"),
            f.folder() / "Attachments/ab/x.jpg");
  fs::create_symlink(f.folder(), f.dir() / "link-to-messages");
  MessagesLibrary linked(f.dir() / "link-to-messages");
  EXPECT_EQ(linked.resolveAttachmentPath("~/Library/Messages/Attachments/ab/x.jpg"),
            f.dir() / "link-to-messages/Attachments/ab/x.jpg");
}

// The transfer name wins whenever it is present, the file name of fileURL comes next, and
// "Attachment " plus the row ID is the last resort.
TEST(AttachmentPropertiesTest, DisplayNameFallsBackFromTransferNameToFileNameToRowID) {
  Attachment a{.rowID = 42, .fileURL = fs::path("/m/Attachments/ab/IMG_1.HEIC"), .transferName = "sent.heic"};
  EXPECT_EQ(a.displayName(), "sent.heic");
  // An empty transfer name still counts as present; only reset() lets the lookup fall through.
  a.transferName = "";
  EXPECT_EQ(a.displayName(), "");
  a.transferName.reset();
  EXPECT_EQ(a.displayName(), "IMG_1.HEIC");
  a.fileURL.reset();
  EXPECT_EQ(a.displayName(), "Attachment 42");
}

// Each flag is judged on its own, from the MIME type and then the UTI, both compared
// case-sensitively: "IMAGE/JPEG" and "Public.jpeg" match nothing, while an image MIME type with a
// movie UTI sets both flags.
TEST(AttachmentPropertiesTest, ImageAndVideoFromMimeTypeThenUti) {
  struct Case {
    std::optional<std::string> mime, uti;
    bool image, video;
  };
  const Case cases[] = {
      {"image/jpeg", {}, true, false},
      {"IMAGE/JPEG", {}, false, false},
      {{}, "public.heic", true, false},
      {{}, "com.compuserve.gif", true, false},
      {"image/png", "public.movie", true, true},
      {"video/mp4", {}, false, true},
      {{}, "com.apple.quicktime-movie", false, true},
      {{}, "com.apple.m4v-video", false, true},
      {"application/pdf", "com.adobe.pdf", false, false},
      {{}, "com.apple.coreaudio-format", false, false},
      {{}, "Public.jpeg", false, false},
  };
  for (const auto& c : cases) {
    const Attachment a{.rowID = 1, .mimeType = c.mime, .uti = c.uti};
    EXPECT_EQ(a.isImage(), c.image) << c.mime.value_or("-") << " " << c.uti.value_or("-");
    EXPECT_EQ(a.isVideo(), c.video) << c.mime.value_or("-") << " " << c.uti.value_or("-");
  }
}

// The same missing object answers differently before and after its file is written, so nothing is
// kept between calls; no location and an unusable file get two distinct messages.
TEST(AttachmentPropertiesTest, UnavailabilityIsAskedOfTheFileSystemAtEachCall) {
  TempDir dir;
  const auto file = dir / "a.jpg";
  const Attachment none{.rowID = 1};
  EXPECT_EQ(none.unavailabilityReason(), "File location not recognized in the selected Messages folder");
  const Attachment missing{.rowID = 2, .fileURL = file};
  const std::string notAvailable = "Original file is not available or readable in the selected Messages folder";
  EXPECT_EQ(missing.unavailabilityReason(), notAvailable);
  fixtures::MessagesFolderWriter::writeRaw(file, "x");
  EXPECT_EQ(missing.unavailabilityReason(), std::nullopt);
  const Attachment folder{.rowID = 3, .fileURL = dir.path()};
  EXPECT_EQ(folder.unavailabilityReason(), notAvailable);
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  const Attachment dangling{.rowID = 4, .fileURL = dir / "dangling"};
  EXPECT_EQ(dangling.unavailabilityReason(), notAvailable);
}

// Copied disks can hold pipes, sockets and device nodes where files were:
// none of them has bytes to copy, and reading one may never end.
TEST(AttachmentPropertiesTest, OnlyARegularFileIsAvailable) {
  TempDir dir;
  const std::string notAvailable = "Original file is not available or readable in the selected Messages folder";
  ASSERT_EQ(::mkfifo((dir / "pipe.jpeg").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir / "s.jpeg").string();
  // sun_path is a fixed array, so the path plus its NUL must fit before size() + 1 bytes are
  // copied in.
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Binding creates the socket file on disk; closing the descriptor leaves that file in place for
  // the check.
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ::close(sock);
  fs::create_symlink(dir / "pipe.jpeg", dir / "link-to-pipe.jpeg");
  for (const char* name : {"pipe.jpeg", "s.jpeg", "link-to-pipe.jpeg"}) {
    const Attachment a{.rowID = 1, .fileURL = dir / name};
    EXPECT_EQ(a.unavailabilityReason(), notAvailable) << name;
  }
  // Creating a device node needs root privileges, so this case runs only when the effective user
  // is root.
  if (::geteuid() == 0) {
    ASSERT_EQ(::mknod((dir / "zero.jpeg").c_str(), S_IFCHR | 0644, makedev(1, 5)), 0);
    const Attachment device{.rowID = 1, .fileURL = dir / "zero.jpeg"};
    EXPECT_EQ(device.unavailabilityReason(), notAvailable);
  }
}

TEST(AttachmentPropertiesTest, AnUnreadableFileIsUnavailable) {
  // Removing every permission cannot keep root from reading, so the check would fail there.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  const auto file = dir / "locked.jpg";
  fixtures::MessagesFolderWriter::writeRaw(file, "x");
  fs::permissions(file, fs::perms::none);
  const Attachment locked{.rowID = 1, .fileURL = file};
  EXPECT_TRUE(locked.unavailabilityReason());
}

// Counts are taken in the constructor: one attachment's file does not exist yet and the other has
// no location, so both are unavailable; the second argument is stored as skippedRows.
TEST(MessageLoadCountsTest, CountsAreTakenOnceWhenTheLoadIsMade) {
  TempDir dir;
  const auto file = dir / "later.jpg";
  Message m{.id = 1};
  m.attachments = {Attachment{.rowID = 1, .fileURL = file}, Attachment{.rowID = 2}};
  const MessageLoad empty({}, 0);
  EXPECT_EQ(empty.attachmentCount, 0);
  EXPECT_EQ(empty.unavailableAttachmentCount, 0);
  const MessageLoad load({m}, 3);
  EXPECT_EQ(load.attachmentCount, 2);
  EXPECT_EQ(load.unavailableAttachmentCount, 2);
  EXPECT_EQ(load.skippedRows, 3);
  fixtures::MessagesFolderWriter::writeRaw(file, "now here");
  EXPECT_EQ(load.unavailableAttachmentCount, 2);
}

}  // namespace
}  // namespace quorvel
