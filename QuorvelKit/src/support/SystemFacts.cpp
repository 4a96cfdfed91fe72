#include "support/SystemFacts.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <sstream>
#include <vector>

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



std::string loginName() {
  const uid_t uid = ::getuid();
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

namespace {

// One os-release value: the whole value may be enclosed in double or single
// quotes; inside double quotes a backslash escapes the next character.
std::string unquoteOsRelease(std::string_view value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    return std::string(value.substr(1, value.size() - 2));
  }
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      result += value[i];
    }
    return result;
  }
  return std::string(value);
}

std::optional<std::string> prettyNameOfFile(const char* path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  return prettyName(text.str());
}

}  // namespace

std::optional<std::string> prettyName(std::string_view osRelease) {
  std::optional<std::string> result;
  std::size_t start = 0;
  while (start <= osRelease.size()) {
    std::size_t end = osRelease.find('\n', start);
    if (end == std::string_view::npos) end = osRelease.size();
    std::string_view line = osRelease.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    constexpr std::string_view key = "PRETTY_NAME=";
    if (line.starts_with(key)) result = unquoteOsRelease(line.substr(key.size()));
    start = end + 1;
  }
  if (result && result->empty()) return std::nullopt;
  return result;
}

std::string systemVersion() {
  if (auto name = prettyNameOfFile("/etc/os-release")) return *name;
  if (auto name = prettyNameOfFile("/usr/lib/os-release")) return *name;
  utsname system{};
  if (::uname(&system) == 0) return std::string(system.sysname) + " " + system.release;
  return "Linux";
}

}  // namespace quorvel::detail
