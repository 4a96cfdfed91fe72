#include "MessagesFolderWriter.h"

namespace quorvel::fixtures {

namespace {

// A length in the archive's integer form, as the archiver writes it: one byte
// when it fits a signed byte outside the tag range 0x80-0x91 (so 0 to 127),
// else 0x81 and a little-endian signed 16-bit value, else 0x82 and a
// little-endian 32-bit value.
void appendLength(std::string& out, std::size_t length) {
  if (length <= 0x7F) {
    out += static_cast<char>(length);
  } else if (length <= 0x7FFF) {
    out += '\x81';
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>((length >> 8) & 0xFF);
  } else {
    out += '\x82';
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((length >> shift) & 0xFF);
  }
}

void appendClass(std::string& out, const std::string& name, int version) {
  out += "\x84\x84";  // new class, named by a new shared string
  out += static_cast<char>(name.size());
  out += name;
  out += static_cast<char>(version);
}

std::size_t utf16Length(const std::string& utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

}  // namespace

std::string archivedAttributedString(const std::string& text) {
  std::string out("\x04\x0bstreamtyped\x81\xe8\x03", 16);
  out += "\x84\x01@";  // object of type '@'
  out += '\x84';       // new object
  appendClass(out, "NSMutableAttributedString", 0);
  appendClass(out, "NSAttributedString", 0);
  appendClass(out, "NSObject", 0);
  out += '\x85';  // end of the class chain
  out += "\x92";  // the string: object of type '@'
  out += '\x84';  // new object
  appendClass(out, "NSMutableString", 1);
  appendClass(out, "NSString", 1);
  out += '\x95';       // back-reference to NSObject ends the chain
  out += "\x84\x01+";  // type '+': counted bytes
  appendLength(out, text.size());
  out += text;
  out += '\x86';        // end of the string object
  out += "\x84\x02iI";  // attribute run: index and length
  out += '\x01';
  appendLength(out, utf16Length(text));
  out += "\x92\x85";  // an object ('@', shared string 0): none, no attributes
  out += '\x86';      // end of the attributed string
  return out;
}

}  // namespace quorvel::fixtures
