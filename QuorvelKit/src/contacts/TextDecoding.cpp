#include "contacts/TextDecoding.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <vector>

#include "support/Utf8.h"

namespace quorvel::detail {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;  // '-' and '_': the URL-safe alphabet
  if (c == '/' || c == '_') return 63;
  return -1;
}

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// ICU counts in 32-bit lengths; the output may be three times the input.
constexpr std::size_t kLargestConvertible = 512u << 20;

bool isUtf8Name(const std::string& lower) { return lower.empty() || lower == "utf-8" || lower == "utf8"; }

}  // namespace

std::string decodeQuotedPrintable(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      bytes += text[i];
      continue;
    }
    if (i + 1 == text.size()) break;  // soft line break at the very end
    const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      bytes += '=';
      continue;
    }
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return bytes;
}

std::string decodeBase64(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    const int value = base64Value(c);
    if (value < 0) break;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

void CharsetDecoder::CloseConverter::operator()(UConverter* converter) const { ucnv_close(converter); }

CharsetDecoder::CharsetDecoder() = default;
CharsetDecoder::~CharsetDecoder() = default;

UConverter* CharsetDecoder::converter(std::string_view charset) {
  std::string name = asciiLower(charset);
  if (isUtf8Name(name)) return nullptr;
  if (auto found = converters_.find(name); found != converters_.end()) return found->second.get();
  UErrorCode status = U_ZERO_ERROR;
  // A name with a NUL in it would be cut short by ICU; such a name is unknown.
  UConverter* opened = name.find('\0') == std::string::npos ? ucnv_open(name.c_str(), &status) : nullptr;
  if (U_FAILURE(status)) opened = nullptr;
  return converters_.emplace(std::move(name), std::unique_ptr<UConverter, CloseConverter>(opened)).first->second.get();
}

std::string CharsetDecoder::toUtf8(std::string_view bytes, std::string_view charset) {
  UConverter* from = converter(charset);
  if (from == nullptr || bytes.empty() || bytes.size() > kLargestConvertible) return repairUtf8(bytes);
  ucnv_reset(from);
  // Any single input byte gives at most one character of three UTF-8 bytes.
  std::vector<char> utf8(bytes.size() * 3 + 4);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_toAlgorithmic(UCNV_UTF8, from, utf8.data(), static_cast<int32_t>(utf8.size()),
                                            bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return repairUtf8(bytes);
  // ICU writes U+FFFD (or U+001A for some single-byte sets) for unmapped bytes;
  // repairing again costs little and guarantees well-formed output.
  return repairUtf8(std::string_view(utf8.data(), static_cast<std::size_t>(length)));
}

}  // namespace quorvel::detail
