// The library's own error for every database failure, and for a Messages
// folder without chat.db. `what()` is the readable description, shown to the
// user unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

class SQLiteError : public std::runtime_error {
 public:
  explicit SQLiteError(const std::string& description) : std::runtime_error(description) {}

  std::string description() const { return what(); }

  bool operator==(const SQLiteError& other) const { return description() == other.description(); }
};

}  // namespace quorvel
