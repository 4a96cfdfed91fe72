// Trusted timestamps (RFC 3161) of an export's verification.txt, offline
// first: the request is made here and kept in the export folder, sent to a
// time-stamp authority by whatever means the user has, and the authority's
// reply is put beside it and checked here. Stateless; may be called from any
// thread.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "QuorvelKit/Model.h"

namespace quorvel::Timestamp {

// The names of the request and the reply in the export folder.
inline constexpr std::string_view kRequestName = "verification.tsq";
inline constexpr std::string_view kReplyName = "verification.tsr";

// A request that cannot be made: the digest is no SHA-256 in hexadecimal, or
// no random nonce can be had. what() says which.
class TimestampError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A time-stamp request (DER) for the SHA-256 given as 64 hexadecimal
// characters: version 1, that digest as its message imprint, a random 64-bit
// nonce, and a request for the authority's certificate in the reply. Throws
// TimestampError.
std::string request(std::string_view sha256Hex);

// What checking a reply found.
struct ReplyCheck {
  // verified: the reply is for the digest (and for the request, when one was
  // given) and its signature and certificate chain lead to the given CA.
  // signatureNotChecked: the same, but no CA was given, so who signed it is
  // not known. failed: anything else; `problem` says what.
  enum class Status { verified, signatureNotChecked, failed };
  Status status = Status::failed;
  // The time the reply attests (whole seconds); absent when the reply holds
  // none that can be read.
  std::optional<Instant> time;
  // Why the check failed, in words; empty otherwise.
  std::string problem;

  bool operator==(const ReplyCheck&) const = default;
};

// "verified", "signature not checked" or "failed".
const char* statusName(ReplyCheck::Status status);

// Checks the DER time-stamp reply `reply` against the SHA-256 (64
// hexadecimal characters) it should attest: the authority granted it, its
// message imprint is SHA-256 of that digest, and, with `request` (the DER
// request it answers), its nonce is the request's. With `caFile` (PEM
// certificates), the token's signature and its signer's certificate chain are
// checked against those certificates as the trusted roots; a CA file that
// cannot be read fails the check. Never throws for what the reply holds.
ReplyCheck checkReply(std::string_view reply, std::string_view sha256Hex, const std::optional<std::string>& request,
                      const std::optional<std::filesystem::path>& caFile);

// An attested time as "yyyy-MM-dd HH:mm:ss UTC".
std::string utcText(Instant time);

}  // namespace quorvel::Timestamp
