// Attachment rows, and placing their stored locations onto files inside the
// chosen folder's Attachments subfolder without ever leading outside it.
#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/SQLiteDatabase.h"
#include "support/RealPath.h"

namespace quorvel {

namespace fs = std::filesystem;
using detail::pathComponents;
using detail::resolvedPath;

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decoded path of a "file://" URL; absent when it has no path or a bad escape.
std::optional<std::string> fileURLPath(std::string_view url) {
  url.remove_prefix(std::string_view("file://").size());
  const auto end = url.find_first_of("?#");
  if (end != std::string_view::npos) url = url.substr(0, end);
  // The host, if any, is not part of the path: only the path is placed.
  const auto slash = url.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  url.remove_prefix(slash);

  std::string path;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') {
      path += url[i];
      continue;
    }
    if (i + 2 >= url.size()) return std::nullopt;
    const int high = hexValue(url[i + 1]);
    const int low = hexValue(url[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

// The folder path with "." and ".." removed and no trailing separator.
fs::path standardized(const fs::path& folder) {
  fs::path normal = fs::absolute(folder).lexically_normal();
  std::string text = normal.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Places stored locations inside one folder. Folders already found inside it
// are remembered, so that many attachments in the same folders cost one
// lstat each rather than a full link resolution per path component.
class AttachmentPathResolver {
 public:
  explicit AttachmentPathResolver(const fs::path& folder)
      : root_(standardized(folder)), rootText_(root_.string()), resolvedRoot_(resolvedPath(rootText_)) {
    prefix_ = resolvedRoot_ == "/" ? resolvedRoot_ : resolvedRoot_ + "/";
  }

  std::optional<fs::path> resolve(const std::string& stored) {
    // The system would read such a path only up to the NUL: another file.
    if (stored.find('\0') != std::string::npos) return std::nullopt;
    std::string path = stored;
    if (stored.starts_with("file://")) {
      auto decoded = fileURLPath(stored);
      if (!decoded) return std::nullopt;
      path = std::move(*decoded);
    }

    std::string_view relative;
    const std::string_view pathView(path);
    static constexpr std::string_view kMessagesMarker = "Library/Messages/";
    if (pathView.starts_with("Attachments/")) {
      relative = pathView;
    } else if (pathView.starts_with(rootText_ + "/")) {
      relative = pathView.substr(rootText_.size() + 1);
    } else if (const auto marker = pathView.find(kMessagesMarker); marker != std::string_view::npos) {
      relative = pathView.substr(marker + kMessagesMarker.size());
    } else {
      return std::nullopt;
    }

    const std::vector<std::string_view> components = pathComponents(relative);
    if (components.size() < 2 || components.front() != "Attachments") return std::nullopt;
    for (const auto component : components) {
      if (component == ".." || component == ".") return std::nullopt;
    }
    if (resolvedRoot_.empty()) return std::nullopt;

    // Each step appends one component and checks that, with every symbolic
    // link resolved, the path still lies inside the folder.
    std::string candidate = rootText_;
    std::string resolved = resolvedRoot_;
    for (std::size_t i = 0; i < components.size(); ++i) {
      candidate += '/';
      candidate += components[i];
      if (const auto known = insideFolders_.find(candidate); known != insideFolders_.end()) {
        resolved = known->second;
        continue;
      }
      // Only a link changes where the path leads; anything that cannot be
      // looked at (missing, below a file, not searchable) stays as written.
      struct stat info {};
      if (::lstat(candidate.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        resolved = resolvedPath(resolved + "/" + std::string(components[i]));
      } else {
        resolved = (resolved == "/" ? "" : resolved) + "/" + std::string(components[i]);
      }
      if (!resolved.starts_with(prefix_)) return std::nullopt;
      if (i + 1 < components.size()) insideFolders_.emplace(candidate, resolved);
    }
    return fs::path(candidate);
  }

 private:
  fs::path root_;
  std::string rootText_;
  std::string resolvedRoot_;
  std::string prefix_;
  std::unordered_map<std::string, std::string> insideFolders_;
};

}  // namespace

std::optional<fs::path> MessagesLibrary::resolveAttachmentPath(const std::string& stored) const {
  return AttachmentPathResolver(folderURL_).resolve(stored);
}

std::map<std::int64_t, std::vector<Attachment>> MessagesLibrary::loadAttachments(const std::string& chatList) const {
  std::map<std::int64_t, std::vector<Attachment>> attachments;
  // Messages moved to Recently Deleted keep their attachments.
  const std::string recoverable =
      hasRecoverableJoin_ ? "\n   OR maj.message_id IN (SELECT message_id FROM chat_recoverable_message_join "
                            "WHERE chat_id IN (" +
                                chatList + "))"
                          : std::string();
  const std::string statement =
      "SELECT DISTINCT maj.message_id, a.ROWID, a.filename, a.transfer_name, a.mime_type, a.uti, a.total_bytes\n"
      "FROM message_attachment_join maj\n"
      "JOIN attachment a ON a.ROWID = maj.attachment_id\n"
      "WHERE maj.message_id IN (SELECT message_id FROM chat_message_join WHERE chat_id IN (" +
      chatList + "))" + recoverable +
      "\n"
      "ORDER BY maj.message_id, a.ROWID";
  AttachmentPathResolver resolver(folderURL_);
  database_->query(statement, [&](const SQLiteDatabase::Row& row) {
    Attachment attachment;
    attachment.rowID = row.integerColumn(1);
    if (const auto filename = row.textColumnKeepingNUL(2)) attachment.fileURL = resolver.resolve(*filename);
    attachment.transferName = row.textColumn(3);
    attachment.mimeType = row.textColumn(4);
    attachment.uti = row.textColumn(5);
    attachment.totalBytes = row.integerColumn(6);
    attachments[row.integerColumn(0)].push_back(std::move(attachment));
  });
  return attachments;
}

}  // namespace quorvel
