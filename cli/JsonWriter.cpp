/*
 * Streams one JSON object to a FILE in the layout of dump(2). The constructor writes the opening
 * brace, each member or entry writes its own leading comma and indentation, and finish closes the
 * object and flushes. members_ counts top-level members, and entries_ counts the entries of the
 * one member open at a time. Callers must therefore pair openArray or openObject with close before
 * writing the next member.
 */
#include "JsonWriter.h"

#include <stdexcept>

namespace quorvel::cli {

namespace {

using Json = nlohmann::ordered_json;

// The value as dump(2) writes it `depth` levels down: each of its line breaks
// is followed by that level's indentation (strings hold no raw line breaks).
std::string dumped(const Json& value, std::size_t depth) {
  // The value is dumped as if at depth 0 and then shifted: at depth 1, each line break gains two
  // spaces.
  const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
  const std::string indentation(2 * depth, ' ');
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    out += c;
    if (c == '\n') out += indentation;
  }
  return out;
}

// dump(-1) gives the name as a quoted, escaped JSON string.
std::string key(const std::string& name) { return Json(name).dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

JsonWriter::JsonWriter(std::FILE* out) : out_(out) { write("{"); }

void JsonWriter::write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), out_); }

void JsonWriter::beginMember(const std::string& name) { write((members_++ > 0 ? ",\n  " : "\n  ") + key(name) + ": "); }

void JsonWriter::member(const std::string& name, const Json& value) {
  beginMember(name);
  write(dumped(value, 1));
}

void JsonWriter::openArray(const std::string& name) {
  beginMember(name);
  openBracket_ = '[';
  entries_ = 0;
}

void JsonWriter::openObject(const std::string& name) {
  beginMember(name);
  openBracket_ = '{';
  entries_ = 0;
}

void JsonWriter::element(const Json& value) {
  write(std::string(entries_++ > 0 ? ",\n    " : (std::string(1, openBracket_) + "\n    ")) + dumped(value, 2));
}

void JsonWriter::nestedMember(const std::string& name, const Json& value) {
  write(std::string(entries_++ > 0 ? ",\n    " : (std::string(1, openBracket_) + "\n    ")) + key(name) + ": " +
        dumped(value, 2));
}

void JsonWriter::close() {
  const char closing = openBracket_ == '[' ? ']' : '}';
  // An array or object with no entries is written as [] or {} on the member's own line.
  write(entries_ > 0 ? std::string("\n  ") + closing : std::string(1, openBracket_) + closing);
  openBracket_ = 0;
}

void JsonWriter::finish() {
  write(members_ > 0 ? "\n}\n" : "}\n");
  if (std::fflush(out_) != 0 || std::ferror(out_)) throw std::runtime_error("cannot write the output");
}

}  // namespace quorvel::cli
