/*
 * Derives a UUID from the first 32 hexadecimal digits of the content's SHA-256.
 */
#include "rsmf/ContentUUID.h"

#include "support/Sha256.h"

namespace quorvel::detail {

std::string contentUUID(std::string_view content) {
  Sha256 digest;
  digest.add(content);
  std::string hex = digest.finishHex().substr(0, 32);
  static constexpr char kHex[] = "0123456789abcdef";
  // Digit 12 becomes the version 8; digit 16 keeps its low two bits under the variant bits 10,
  // giving 8 to b.
  hex[12] = '8';
  const int variantNibble = hex[16] <= '9' ? hex[16] - '0' : hex[16] - 'a' + 10;
  hex[16] = kHex[(variantNibble & 0x3) | 0x8];
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

}  // namespace quorvel::detail
