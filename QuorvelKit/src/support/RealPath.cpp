/*
 * Resolves a path by walking a stack of components. Each component is appended to the result; when
 * lstat shows a link, its target is read and its components are pushed in its place, and an
 * absolute target starts again from the root. A '..' drops the last resolved component, so it
 * applies only after the links before it are followed.
 */
#include "support/RealPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace quorvel::detail {

namespace {

// The longest chain of symbolic links followed before giving up, as the
// kernel does (ELOOP).
constexpr int kMaxLinks = 40;

}  // namespace

std::vector<std::string_view> pathComponents(std::string_view path) {
  std::vector<std::string_view> components;
  // Looping while start <= size also takes the last part. Example: 'a//b/' yields a and b, and the
  // empty parts are skipped.
  for (std::size_t start = 0; start <= path.size();) {
    const auto end = std::min(path.find('/', start), path.size());
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string resolvedPath(const std::string& path) {
  std::vector<std::string> pending;  // components still to walk, last first
  const auto push = [&pending](std::string_view text) {
    const auto parts = pathComponents(text);
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  push(path);
  std::string resolved;  // "" stands for "/"
  int links = 0;
  while (!pending.empty()) {
    const std::string component = std::move(pending.back());
    pending.pop_back();
    if (component == ".") continue;
    if (component == "..") {
      // When resolved is empty (the root), rfind gives npos and min clamps it to the size. Nothing
      // is erased, so '..' at the root stays there.
      resolved.erase(std::min(resolved.rfind('/'), resolved.size()));
      continue;
    }
    const std::string next = resolved + "/" + component;
    struct stat info {};
    if (::lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      resolved = next;
      continue;
    }
    if (++links > kMaxLinks) return {};
    // The 256 spare bytes catch a target longer than st_size said; a length that fills the buffer
    // counts as cut off and gives empty.
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 256, '\0');
    const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return {};
    target.resize(static_cast<std::size_t>(length));
    if (target.starts_with('/')) resolved.clear();
    push(target);
  }
  return resolved.empty() ? "/" : resolved;
}

bool isAtOrUnder(std::string_view path, std::string_view folder) {
  if (folder == "/") return path.starts_with('/');
  // The '/' test keeps /a/bc from counting as under /a.
  return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

}  // namespace quorvel::detail
