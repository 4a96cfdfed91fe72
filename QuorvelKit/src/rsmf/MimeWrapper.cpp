/*
 * Builds the MIME wrapper of an RSMF file: RSMF header fields, then a multipart/mixed body with a
 * plain-text note part and a base64 zip part. wrapperHead writes everything up to the zip part's
 * body, writeBase64Lines streams the zip between two descriptors as 76-character CRLF lines, and
 * wrapperTail closes the boundary. Header fields fold at 78 characters, and non-ASCII values
 * become UTF-8 encoded-words.
 */
#include "rsmf/MimeWrapper.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "QuorvelKit/Formatting.h"
#include "support/FileWriting.h"
#include "support/Utf8.h"

namespace quorvel::detail {

namespace {

constexpr std::string_view kCRLF = "\r\n";
constexpr std::size_t kLineLimit = 78;
constexpr std::size_t kEncodedWordLimit = 75;
constexpr std::size_t kBase64LineChars = 76;
// 57 input bytes make one full 76-character line with no padding.
constexpr std::size_t kBase64LineBytes = kBase64LineChars / 4 * 3;

// Control and non-ASCII bytes need encoding, as does a literal "=?", which a reader could take for
// the start of an encoded-word.
bool needsEncoding(std::string_view value) {
  for (unsigned char c : value) {
    if (c < 0x20 || c >= 0x7F) return true;
  }
  return value.find("=?") != std::string_view::npos;
}

std::string base64(std::string_view bytes) {
  // EVP_EncodeBlock writes a NUL after its output, hence the extra byte; 4 input bytes need 8
  // characters plus that NUL.
  std::string encoded((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  encoded.resize(static_cast<std::size_t>(length));
  return encoded;
}

// The length of the UTF-8 sequence a lead byte starts (1 for anything else).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Encoded-words of whole characters, the first fitting in `firstRoom`.
std::vector<std::string> encodedWords(std::string_view value, std::size_t firstRoom) {
  constexpr std::string_view kOpen = "=?UTF-8?B?";
  constexpr std::string_view kClose = "?=";
  std::vector<std::string> words;
  std::size_t room = firstRoom;
  std::string chunk;
  // With the 10-character opening and the 2-character close, 45 bytes encode to a 72-character
  // word and 46 bytes to 76, so a later word carries at most 45 bytes.
  const auto encodedSize = [&](std::size_t bytes) { return kOpen.size() + (bytes + 2) / 3 * 4 + kClose.size(); };
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(value[i])), value.size() - i);
    // A chunk is closed only when it holds something, so no character is split, and one that alone
    // exceeds the room still gets its own word.
    if (!chunk.empty() && encodedSize(chunk.size() + length) > room) {
      words.push_back(std::string(kOpen) + base64(chunk) + std::string(kClose));
      chunk.clear();
      // Only the first word shares its line with the field name; later ones get the full 75.
      room = kEncodedWordLimit;
    }
    chunk.append(value.substr(i, length));
    i += length;
  }
  if (!chunk.empty() || words.empty()) words.push_back(std::string(kOpen) + base64(chunk) + std::string(kClose));
  return words;
}

// Splits at blanks; the blank stays in front of the word that follows it.
std::vector<std::string> blankSeparated(std::string_view value) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // Starting at 1 keeps a leading blank with the first word: "a b  c" gives "a", " b", " " and "
  // c", and an empty value gives none.
  for (std::size_t i = 1; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == ' ') {
      words.emplace_back(value.substr(start, i - start));
      start = i;
    }
  }
  return words;
}

// The note's text as lines of at most 76 bytes where blanks allow, each line
// cut between whole characters when a word alone is longer than 900 bytes.
std::string wrappedNote(std::string_view note) {
  constexpr std::size_t kWidth = 76;
  constexpr std::size_t kLongestWord = 900;
  std::string text = repairUtf8(note);
  // Tabs, carriage returns and other controls become blanks; newlines stay as paragraph breaks.
  for (char& c : text) {
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) c = ' ';
  }
  std::string out;
  std::size_t paragraphStart = 0;
  // The <= lets an empty note or a trailing newline produce one more empty line; each paragraph is
  // flushed, so the text ends in CRLF before the next boundary.
  while (paragraphStart <= text.size()) {
    const std::size_t paragraphEnd = std::min(text.find('\n', paragraphStart), text.size());
    std::string line;
    const auto flush = [&] {
      out += line;
      out += kCRLF;
      line.clear();
    };
    std::string_view paragraph(text.data() + paragraphStart, paragraphEnd - paragraphStart);
    std::size_t i = 0;
    while (i < paragraph.size()) {
      std::size_t end = paragraph.find(' ', i);
      if (end == std::string_view::npos) end = paragraph.size();
      std::string_view word = paragraph.substr(i, end - i);
      i = end + 1;
      // Backing up to a lead byte keeps each piece of a long word whole in its characters, and
      // each piece goes on a line of its own.
      while (word.size() > kLongestWord) {
        std::size_t cut = kLongestWord;
        while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) --cut;
        if (!line.empty()) flush();
        line = std::string(word.substr(0, cut));
        flush();
        word.remove_prefix(cut);
      }
      // A word that would push the line past 76 bytes starts a new line, though a single word of
      // up to 900 bytes can still exceed 76.
      if (!line.empty() && line.size() + 1 + word.size() > kWidth) flush();
      if (!line.empty()) line += ' ';
      line += word;
    }
    flush();
    paragraphStart = paragraphEnd + 1;
  }
  return out;
}

// Fills `buffer` from `fd` as far as its end; the count read, or -1.
ssize_t readFull(int fd, std::vector<char>& buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    // Only end of file ends a read short; interrupted reads are retried.
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

std::string headerField(std::string_view name, std::string_view value) {
  std::string field(name);
  field += ':';
  if (needsEncoding(value)) {
    const std::string text = repairUtf8(value);
    // The first word must fit after "Name: ": for "X-RSMF-Generator:", 17 characters, that leaves
    // 60.
    const std::size_t firstRoom = kLineLimit > field.size() + 1 ? kLineLimit - field.size() - 1 : 0;
    const std::vector<std::string> words = encodedWords(text, std::min(firstRoom, kEncodedWordLimit));
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0) field += kCRLF;
      field += ' ';
      field += words[i];
    }
    return field + std::string(kCRLF);
  }
  std::size_t lineLength = field.size();
  for (const std::string& word : blankSeparated(value.empty() ? std::string_view() : value)) {
    const std::string piece = word.starts_with(' ') ? word : " " + word;
    // A fold happens only once the line holds more than the field name, so an overlong first word
    // stays beside it; the folded line begins with the piece's blank.
    if (lineLength + piece.size() > kLineLimit && lineLength > name.size() + 1) {
      field += kCRLF;
      lineLength = 0;
    }
    field += piece;
    lineLength += piece.size();
  }
  return field + std::string(kCRLF);
}

std::string wrapperHead(const WrapperFacts& facts) {
  std::string head;
  head += headerField("X-RSMF-Version", "2.0.0");
  head += headerField("X-RSMF-Generator", facts.generator);
  if (facts.begin) head += headerField("X-RSMF-BeginDate", Formatting::iso8601UTC(*facts.begin));
  if (facts.end) head += headerField("X-RSMF-EndDate", Formatting::iso8601UTC(*facts.end));
  head += headerField("X-RSMF-EventCount", std::to_string(facts.eventCount));
  head += headerField("X-RSMF-AttachmentCount", std::to_string(facts.attachmentCount));
  std::string participants;
  for (const std::string& participant : facts.participants) {
    if (!participants.empty()) participants += ", ";
    participants += participant;
  }
  head += headerField("X-RSMF-Participants", participants);
  head += headerField("X-RSMF-Application", "Messages");
  head += headerField("X-RSMF-EventCollectionID", facts.collectionID);
  head += headerField("MIME-Version", "1.0");
  head += "Content-Type: multipart/mixed;\r\n boundary=\"" + facts.boundary + "\"\r\n";
  head += kCRLF;
  head += "--" + facts.boundary + std::string(kCRLF);
  head += "Content-Type: text/plain; charset=utf-8\r\n";
  head += "Content-Transfer-Encoding: 8bit\r\n";
  head += kCRLF;
  head += wrappedNote(facts.note);
  head += "--" + facts.boundary + std::string(kCRLF);
  head += "Content-Type: application/zip\r\n";
  head += "Content-Transfer-Encoding: base64\r\n";
  head += "Content-Disposition: attachment; filename=\"rsmf.zip\"\r\n";
  // The head ends at the blank line after the zip part's headers, and the base64 body follows it
  // directly.
  head += kCRLF;
  return head;
}

std::string wrapperTail(const std::string& boundary) { return "--" + boundary + "--" + std::string(kCRLF); }

int writeBase64Lines(int in, int out) {
  constexpr std::size_t kLinesPerChunk = 16384;
  // The chunk is 16384 lines of 57 bytes, a multiple of 3 and of 57, so only the last chunk can
  // end in padding or a short line.
  std::vector<char> raw(kBase64LineBytes * kLinesPerChunk);
  std::vector<unsigned char> encoded(kBase64LineChars * kLinesPerChunk + 1);
  std::string lines;
  lines.reserve((kBase64LineChars + kCRLF.size()) * kLinesPerChunk);
  for (;;) {
    const ssize_t got = readFull(in, raw);
    // Returns the errno of a failed read, a write's error code, or 0 once the input is done.
    if (got < 0) return errno;
    if (got == 0) return 0;
    const int length =
        EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(got));
    lines.clear();
    for (int start = 0; start < length; start += static_cast<int>(kBase64LineChars)) {
      const int count = std::min(static_cast<int>(kBase64LineChars), length - start);
      lines.append(reinterpret_cast<const char*>(encoded.data()) + start, static_cast<std::size_t>(count));
      lines += kCRLF;
    }
    if (const int error = writeAll(out, lines)) return error;
    // A short read means end of file was reached, so no further read is needed.
    if (static_cast<std::size_t>(got) < raw.size()) return 0;
  }
}

}  // namespace quorvel::detail
