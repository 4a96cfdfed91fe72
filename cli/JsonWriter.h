// One JSON document written to standard output as it is made, so that a
// command whose output grows with the data never holds all of it: the same
// bytes as print() of the whole document (two-space indentation, members in
// the order written, text that is not valid UTF-8 replaced).
#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace quorvel::cli {

class JsonWriter {
 public:
  // Writes to `out` (standard output by default). The document is one object.
  explicit JsonWriter(std::FILE* out = stdout);
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // A member of the document's object with its whole value.
  void member(const std::string& key, const nlohmann::ordered_json& value);

  // A member whose value is an array (or object) written an entry at a time:
  // open it, add its elements (or members), close it.
  void openArray(const std::string& key);
  void element(const nlohmann::ordered_json& value);
  void openObject(const std::string& key);
  void nestedMember(const std::string& key, const nlohmann::ordered_json& value);
  void close();

  // Ends the document with a line feed and flushes it; throws
  // std::runtime_error when the output could not be written.
  void finish();

 private:
  void beginMember(const std::string& key);
  void write(const std::string& text);

  std::FILE* out_;
  std::size_t members_ = 0;
  std::size_t entries_ = 0;
  char openBracket_ = 0;  // '[' or '{' while a member is being written an entry at a time
};

}  // namespace quorvel::cli
