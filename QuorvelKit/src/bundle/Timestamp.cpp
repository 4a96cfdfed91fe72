// RFC 3161 requests and replies through libcrypto's TS API.
#include "QuorvelKit/Timestamp.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/rand.h>
#include <openssl/ts.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "QuorvelKit/Formatting.h"

namespace quorvel::Timestamp {

namespace {

// Adapts a libcrypto free function to a unique_ptr deleter, so each handle below releases its
// object on every exit path, including a throw.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* value) const { Free(value); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

using Request = Owned<TS_REQ, TS_REQ_free>;
using Reply = Owned<TS_RESP, TS_RESP_free>;
using Imprint = Owned<TS_MSG_IMPRINT, TS_MSG_IMPRINT_free>;
using Algorithm = Owned<X509_ALGOR, X509_ALGOR_free>;
using Integer = Owned<ASN1_INTEGER, ASN1_INTEGER_free>;
using BigNumber = Owned<BIGNUM, BN_free>;
using Store = Owned<X509_STORE, X509_STORE_free>;
using VerifyContext = Owned<TS_VERIFY_CTX, TS_VERIFY_CTX_free>;

// A SHA-256 digest is 32 bytes, so its hex form must be exactly 64 characters.
constexpr std::size_t kDigestBytes = 32;
// Eight random bytes become the request's nonce, which checkReply later matches against the reply.
constexpr int kNonceBytes = 8;

// Decodes two hex characters per byte, in either case; for example "0a" shifts in 0, then ORs in
// 10, giving byte 10. A wrong length or any non-hex character gives nullopt.
std::optional<std::vector<unsigned char>> digestBytes(std::string_view hex) {
  if (hex.size() != 2 * kDigestBytes) return std::nullopt;
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    for (const char c : hex.substr(i, 2)) {
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    bytes.push_back(static_cast<unsigned char>(value));
  }
  return bytes;
}

// Parses DER with a libcrypto d2i function into an owned handle; malformed input gives an empty
// handle rather than a throw. Decode advances only the local copy of the start pointer.
template <typename T, T* (*Decode)(T**, const unsigned char**, long), void (*Free)(T*)>
Owned<T, Free> decoded(std::string_view der) {
  const auto* start = reinterpret_cast<const unsigned char*>(der.data());
  return Owned<T, Free>(Decode(nullptr, &start, static_cast<long>(der.size())));
}

// The time in a reply's token, in whole seconds.
std::optional<Instant> attestedTime(const TS_TST_INFO* info) {
  // Converts the generalized time to broken-down UTC, then to Unix seconds with timegm, then
  // shifts it by kReferenceDateUnixOffset into Instant's epoch.
  const ASN1_GENERALIZEDTIME* time = TS_TST_INFO_get_time(info);
  std::tm parts{};
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return std::nullopt;
  return static_cast<Instant>(::timegm(&parts)) - kReferenceDateUnixOffset;
}

// The last of libcrypto's queued reasons, or "" — and the queue emptied, so
// that nothing of this check is left for another.
std::string libcryptoReason() {
  // Peeking leaves the queue in place, so the clear below is what empties it.
  const unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  ERR_clear_error();
  return reason != nullptr ? reason : "";
}

ReplyCheck failed(std::optional<Instant> time, std::string problem) {
  return ReplyCheck{ReplyCheck::Status::failed, time, std::move(problem)};
}

// Whether the token's signature and its signer's chain lead to a root in
// `caFile`; the problem in words when not.
std::optional<std::string> signatureProblem(TS_RESP* reply, const std::vector<unsigned char>& digest,
                                            const std::filesystem::path& caFile) {
  Store store(X509_STORE_new());
  // A store that cannot be created and a file that cannot be loaded give the same problem; the
  // queued reason is discarded.
  if (!store || X509_STORE_load_file(store.get(), caFile.c_str()) != 1) {
    libcryptoReason();
    return "the CA file " + caFile.string() + " cannot be read as PEM certificates";
  }
  VerifyContext context(TS_VERIFY_CTX_new());
  // The imprint copy comes from OPENSSL_malloc because the verify context will free it once it
  // takes ownership.
  auto* imprint = static_cast<unsigned char*>(OPENSSL_malloc(digest.size()));
  if (!context || imprint == nullptr) {
    // OPENSSL_free accepts null, so this also covers the case where only the context failed.
    OPENSSL_free(imprint);
    return "there is not enough memory to check its signature";
  }
  std::memcpy(imprint, digest.data(), digest.size());
  // Checks the version, the signature with its chain, and that the token's imprint equals the
  // digest; the nonce is compared separately in checkReply.
  TS_VERIFY_CTX_set_flags(context.get(), TS_VFY_VERSION | TS_VFY_SIGNATURE | TS_VFY_IMPRINT);
  // The context owns both from here on.
  TS_VERIFY_CTX_set_imprint(context.get(), imprint, static_cast<long>(digest.size()));
  // release() hands the store over, so the Store handle will not free it a second time.
  TS_VERIFY_CTX_set_store(context.get(), store.release());
  if (TS_RESP_verify_response(context.get(), reply) == 1) {
    // Clears leftover entries so a success leaves nothing in libcrypto's queue for later checks.
    ERR_clear_error();
    return std::nullopt;
  }
  const std::string reason = libcryptoReason();
  return "its signature or certificate chain does not lead to a certificate of " + caFile.string() +
         (reason.empty() ? "" : " (" + reason + ")");
}

}  // namespace

std::string request(std::string_view sha256Hex) {
  const auto digest = digestBytes(sha256Hex);
  if (!digest) throw TimestampError("A time-stamp request needs a SHA-256 of 64 hexadecimal characters.");
  unsigned char nonceBytes[kNonceBytes];
  // Failing here keeps a request from going out without a fresh nonce.
  if (RAND_bytes(nonceBytes, kNonceBytes) != 1) {
    ERR_clear_error();
    throw TimestampError("No random nonce could be made for the time-stamp request.");
  }
  Request made(TS_REQ_new());
  Imprint imprint(TS_MSG_IMPRINT_new());
  Algorithm algorithm(X509_ALGOR_new());
  BigNumber nonceNumber(BN_bin2bn(nonceBytes, kNonceBytes, nullptr));
  // The nonce goes through a BIGNUM to become an ASN1_INTEGER; if either allocation fails, nonce
  // is empty and the ok chain below is false.
  Integer nonce(nonceNumber ? BN_to_ASN1_INTEGER(nonceNumber.get(), nullptr) : nullptr);
  // The setters below copy what they are given.
  const bool ok = made && imprint && algorithm && nonce &&
                  X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr) == 1 &&
                  TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get()) == 1 &&
                  TS_MSG_IMPRINT_set_msg(imprint.get(), const_cast<unsigned char*>(digest->data()),
                                         static_cast<int>(digest->size())) == 1 &&
                  TS_REQ_set_version(made.get(), 1) == 1 && TS_REQ_set_msg_imprint(made.get(), imprint.get()) == 1 &&
                  TS_REQ_set_nonce(made.get(), nonce.get()) == 1 && TS_REQ_set_cert_req(made.get(), 1) == 1;
  unsigned char* der = nullptr;
  // i2d_TS_REQ with a null buffer allocates one and returns its length; -1 stands for a chain that
  // already failed, and any length of zero or below throws.
  const int length = ok ? i2d_TS_REQ(made.get(), &der) : -1;
  if (length <= 0) {
    ERR_clear_error();
    throw TimestampError("The time-stamp request could not be made.");
  }
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

// Maps each status to its wording in the report; the trailing return is reached only for a value
// outside the enum.
const char* statusName(ReplyCheck::Status status) {
  switch (status) {
    case ReplyCheck::Status::verified: return "verified";
    case ReplyCheck::Status::signatureNotChecked: return "signature not checked";
    case ReplyCheck::Status::failed: return "failed";
  }
  return "";
}

ReplyCheck checkReply(std::string_view reply, std::string_view sha256Hex, const std::optional<std::string>& request,
                      const std::optional<std::filesystem::path>& caFile) {
  const auto digest = digestBytes(sha256Hex);
  // A malformed hex digest fails before the reply is parsed, so no time is reported.
  if (!digest) return failed(std::nullopt, "there is no SHA-256 to compare it with");
  const Reply parsed = decoded<TS_RESP, d2i_TS_RESP, TS_RESP_free>(reply);
  // No token info means the reply did not parse, or it carries only a status without a granted
  // token.
  TS_TST_INFO* info = parsed ? TS_RESP_get_tst_info(parsed.get()) : nullptr;
  if (info == nullptr) {
    ERR_clear_error();
    return failed(std::nullopt, "it is not a time-stamp reply that grants a timestamp");
  }
  // The time is read before the status is judged, so even a refusal reports any time it states.
  // Status 0 is granted and 1 is granted with modifications.
  const long granted = ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(parsed.get())));
  const std::optional<Instant> time = attestedTime(info);
  if (granted != 0 && granted != 1) return failed(time, "the time-stamp authority did not grant it");
  if (!time) return failed(time, "it states no time that can be read");

  TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info);
  const ASN1_OBJECT* algorithm = nullptr;
  // Only the algorithm OID is needed, so the parameter outputs are passed as null.
  X509_ALGOR_get0(&algorithm, nullptr, nullptr, TS_MSG_IMPRINT_get_algo(imprint));
  const ASN1_OCTET_STRING* attested = TS_MSG_IMPRINT_get_msg(imprint);
  // The length is compared before memcmp, so a shorter attested string is never read past its end.
  if (OBJ_obj2nid(algorithm) != NID_sha256 || ASN1_STRING_length(attested) != static_cast<int>(digest->size()) ||
      std::memcmp(ASN1_STRING_get0_data(attested), digest->data(), digest->size()) != 0) {
    return failed(time, "it attests other content than this verification.txt");
  }
  if (request) {
    // A request that cannot be parsed, or one without a nonce, skips the nonce check rather than
    // failing it.
    const auto asked = decoded<TS_REQ, d2i_TS_REQ, TS_REQ_free>(*request);
    const ASN1_INTEGER* askedNonce = asked ? TS_REQ_get_nonce(asked.get()) : nullptr;
    const ASN1_INTEGER* answeredNonce = TS_TST_INFO_get_nonce(info);
    // Empties libcrypto's queue of any errors the request decode left.
    ERR_clear_error();
    if (askedNonce != nullptr && (answeredNonce == nullptr || ASN1_INTEGER_cmp(askedNonce, answeredNonce) != 0)) {
      return failed(time, "it does not answer verification.tsq (another nonce)");
    }
  }
  // Without a CA file, only the content and nonce are checked, and the status records that the
  // signature was not.
  if (!caFile) return ReplyCheck{ReplyCheck::Status::signatureNotChecked, time, ""};
  if (auto problem = signatureProblem(parsed.get(), *digest, *caFile)) return failed(time, *problem);
  return ReplyCheck{ReplyCheck::Status::verified, time, ""};
}

// Always formats in UTC, whatever time zone the export uses, and appends the zone's name.
std::string utcText(Instant time) { return Formatting::formatter("yyyy-MM-dd HH:mm:ss", "UTC").string(time) + " UTC"; }

}  // namespace quorvel::Timestamp
