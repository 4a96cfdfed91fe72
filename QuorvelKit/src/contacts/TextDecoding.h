// Byte-level decodings of vCard values: quoted-printable, base64 and named
// character sets, each tolerant of malformed input.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

struct UConverter;

namespace quorvel::detail {

// Quoted-printable: "=XX" (hex digits in either case) becomes that byte; an "="
// not followed by two hex digits stays as it is, except a final "=" (a soft line
// break with nothing after it), which is dropped.
std::string decodeQuotedPrintable(std::string_view text);

// Base64 with blanks and line breaks ignored; stops at the first "=" or other
// character outside the alphabet, keeping the whole bytes decoded so far.
std::string decodeBase64(std::string_view text);

// Turns bytes in a named character set into UTF-8, keeping one ICU converter
// per character set name for the life of the object. Not thread-safe; each
// reader owns its own.
class CharsetDecoder {
 public:
  CharsetDecoder();
  ~CharsetDecoder();
  CharsetDecoder(const CharsetDecoder&) = delete;
  CharsetDecoder& operator=(const CharsetDecoder&) = delete;

  // `bytes` as well-formed UTF-8. An empty name, UTF-8 under any spelling, or a
  // name ICU does not know reads the bytes as UTF-8; ill-formed sequences, and
  // bytes the character set has no character for, become U+FFFD.
  std::string toUtf8(std::string_view bytes, std::string_view charset);

 private:
  UConverter* converter(std::string_view charset);

  struct CloseConverter {
    void operator()(UConverter* converter) const;
  };
  // Null entries remember names that ICU does not know.
  std::map<std::string, std::unique_ptr<UConverter, CloseConverter>> converters_;
};

}  // namespace quorvel::detail
