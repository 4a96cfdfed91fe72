// RFC 3161 round trips with the tests' own time-stamp authority.
#include <gtest/gtest.h>

#include <ctime>

#include "QuorvelKit/Timestamp.h"
#include "TestTimeAuthority.h"

namespace quorvel {
namespace {

using Status = Timestamp::ReplyCheck::Status;

const std::string kDigest = "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03";
const std::string kOtherDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The wall clock in Instant units: Unix seconds less kReferenceDateUnixOffset.
Instant now() { return static_cast<Instant>(std::time(nullptr)) - kReferenceDateUnixOffset; }

class TimestampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test here needs the authority's certificate and key; without them the test is skipped
    // rather than failed.
    if (!authority.ready()) GTEST_SKIP() << "openssl could not make the test authority";
  }
  testing::TestTimeAuthority authority;
};

TEST_F(TimestampTest, AReplyToOurRequestChecksOutAndStatesItsTime) {
  const std::string request = Timestamp::request(kDigest);
  const auto reply = authority.reply(request);
  ASSERT_TRUE(reply);

  const auto verified = Timestamp::checkReply(*reply, kDigest, request, authority.caFile());
  EXPECT_EQ(verified.status, Status::verified) << verified.problem;
  ASSERT_TRUE(verified.time);
  // The attested time may differ from the local clock by at most two minutes.
  EXPECT_NEAR(*verified.time, now(), 120);

  // Without the CA: the same time, but who signed it is unknown.
  const auto unchecked = Timestamp::checkReply(*reply, kDigest, std::nullopt, std::nullopt);
  EXPECT_EQ(unchecked.status, Status::signatureNotChecked);
  EXPECT_EQ(unchecked.time, verified.time);
  EXPECT_EQ(unchecked.problem, "");
}

TEST_F(TimestampTest, EveryMismatchFails) {
  const std::string request = Timestamp::request(kDigest);
  const auto reply = authority.reply(request);
  ASSERT_TRUE(reply);
  // A second authority whose CA file cannot lead to the signer of the first authority's reply.
  testing::TestTimeAuthority stranger;
  ASSERT_TRUE(stranger.ready());
  const std::string secondRequest = Timestamp::request(kDigest);
  EXPECT_NE(secondRequest, request) << "each request has its own nonce";
  std::string damaged = *reply;
  // Flips the lowest bit of the middle byte, so the reply keeps its length but no longer matches
  // its signature.
  damaged[damaged.size() / 2] ^= 0x01;

  struct Case {
    const char* what;
    std::string reply;
    std::string digest;
    std::optional<std::string> request;
    std::optional<std::filesystem::path> ca;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"another report's digest", *reply, kOtherDigest, request, authority.caFile(), "other content"},
      {"another report's digest, no CA", *reply, kOtherDigest, std::nullopt, std::nullopt, "other content"},
      {"another authority's CA", *reply, kDigest, request, stranger.caFile(), "does not lead to a certificate"},
      {"a reply to another request", *reply, kDigest, secondRequest, authority.caFile(), "another nonce"},
      {"one changed byte", damaged, kDigest, request, authority.caFile(), ""},
      {"not a reply", "hello", kDigest, request, std::nullopt, "not a time-stamp reply"},
      {"an unreadable CA file", *reply, kDigest, request, authority.caFile().parent_path() / "none.pem",
       "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto check = Timestamp::checkReply(c.reply, c.digest, c.request, c.ca);
    EXPECT_EQ(check.status, Status::failed);
    // An empty expected problem, as in the changed-byte case, is found at position 0 of any text.
    // That case therefore checks only the failed status.
    EXPECT_NE(check.problem.find(c.problem), std::string::npos) << check.problem;
  }
}

TEST(TimestampRequestTest, OnlyASha256CanBeRequested) {
  // "abc" is too short for a SHA-256 hex digest. 64 'g' characters have the right length but are
  // not hex. Both must throw.
  EXPECT_THROW(Timestamp::request("abc"), Timestamp::TimestampError);
  EXPECT_THROW(Timestamp::request(std::string(64, 'g')), Timestamp::TimestampError);
}

TEST(TimestampTextTest, AttestedTimesAreWrittenInUTC) {
  // The Unix time is shifted into Instant units first, so utcText must undo
  // kReferenceDateUnixOffset to print this exact UTC time.
  EXPECT_EQ(Timestamp::utcText(1709739000.0 - kReferenceDateUnixOffset), "2024-03-06 15:30:00 UTC");
}

}  // namespace
}  // namespace quorvel
