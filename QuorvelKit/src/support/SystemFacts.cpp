/*
 * Gathers facts from the system. Prefix lookups in shell-style files supply the computer name and
 * system version, and each falls back to a system call when the key is missing or empty. The login
 * name comes from the password database, the UUID from libuuid, and the time from the system clock
 * shifted by kReferenceDateUnixOffset.
 */
#include "support/SystemFacts.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <vector>

namespace quorvel::detail {

namespace {

// Removes one level of shell quoting: '...' literally, "..." and bare words
// with backslash escapes.
std::string unquote(const std::string& raw) {
  std::string out;
  char quote = 0;
  // Example: 'it'\''s' gives it's. The first quote opens literal text, the next ends it, \' adds a
  // quote, and the last quoted part is copied as written. Inside single quotes a backslash is
  // literal.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        out += c;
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
    // rfind at position 0 matches only at the start, so this is a prefix test. The first matching
    // line wins, and a line with spaces before the key does not match. A missing file reads as no
    // lines and gives empty.
    if (line.rfind(prefix, 0) == 0) return unquote(line.substr(prefix.size()));
  }
  return {};
}

std::string computerName() {
  std::string pretty = shellStyleValue("/etc/machine-info", "PRETTY_HOSTNAME");
  if (!pretty.empty()) return pretty;
  char host[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the buffer keeps the last byte zero, so a cut-off name is still
  // terminated.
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

std::string loginName() {
  const uid_t uid = ::getuid();
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may report no fixed size (a negative value), hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name) {
    return found->pw_name;
  }
  // Also reached when getpwuid_r fails, for instance because the buffer is too small.
  return std::to_string(uid);
}

std::string systemVersion() {
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::string name = shellStyleValue(file, "PRETTY_NAME");
    if (!name.empty()) return name;
  }
  utsname system{};
  if (::uname(&system) == 0) return std::string(system.sysname) + " " + system.release;
  return "Linux";
}

}  // namespace quorvel::detail
