/*
 * Repairs UTF-8 from outside sources. firstInvalid finds the first ill-formed sequence, and
 * repairUtf8 copies everything before it unchanged, then decodes the rest and writes U+FFFD for
 * each ill-formed part. replacingNUL does the same for NUL bytes.
 */
#include "support/Utf8.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace quorvel::detail {

namespace {

// Position of the first ill-formed sequence, or the length when there is none.
std::size_t firstInvalid(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    // An ASCII byte is always one well-formed character, so it is skipped without decoding.
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // start is kept because U8_NEXT has already moved i past the bad bytes.
    if (c < 0) return static_cast<std::size_t>(start);
  }
  return bytes.size();
}

}  // namespace

std::string repairUtf8(std::string_view bytes) {
  const std::size_t bad = firstInvalid(bytes);
  // Well-formed input is copied once, with no decoding pass.
  if (bad == bytes.size()) return std::string(bytes);

  std::string out(bytes.substr(0, bad));
  out.reserve(bytes.size() + 8);
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  auto i = static_cast<std::int32_t>(bad);
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(reinterpret_cast<const char*>(s + start), static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

std::string replacingNUL(std::string text) {
  std::size_t nul = text.find('\0');
  if (nul == std::string::npos) return text;
  std::string out(text, 0, nul);
  out.reserve(text.size() + 8);
  // Scanning resumes at the first NUL; each NUL grows by two bytes to U+FFFD, and every other byte
  // is copied as it is.
  for (; nul < text.size(); ++nul) {
    if (text[nul] == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out += text[nul];
    }
  }
  return out;
}

}  // namespace quorvel::detail
