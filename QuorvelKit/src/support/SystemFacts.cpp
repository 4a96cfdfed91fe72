#include "support/SystemFacts.h"

#include <unistd.h>
#include <uuid/uuid.h>

#include <chrono>
#include <climits>
#include <fstream>

namespace quorvel::detail {

namespace {

// Removes one level of shell quoting: '...' literally, "..." and bare words
// with backslash escapes.
std::string unquote(const std::string& raw) {
  std::string out;
  char quote = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (quote == '\'') {
      if (c == '\'') quote = 0; else out += c;
    } else if (c == '\\' && i + 1 < raw.size()) {
      out += raw[++i];
    } else if (quote == '"' && c == '"') {
      quote = 0;
    } else if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string shellStyleValue(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  const std::string prefix = key + "=";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return unquote(line.substr(prefix.size()));
  }
  return {};
}

std::string computerName() {
  std::string pretty = shellStyleValue("/etc/machine-info", "PRETTY_HOSTNAME");
  if (!pretty.empty()) return pretty;
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

std::string randomUUID() {
  uuid_t bytes;
  uuid_generate_random(bytes);
  char text[37];
  uuid_unparse_upper(bytes, text);
  return text;
}

Instant now() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(sinceEpoch).count() - kReferenceDateUnixOffset;
}

}  // namespace quorvel::detail
