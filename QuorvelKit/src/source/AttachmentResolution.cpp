// Attachment rows, and placing their stored locations onto files inside the
// chosen folder's Attachments subfolder without ever leading outside it.
#include <string_view>
#include <unordered_map>

#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/SQLiteDatabase.h"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decoded path of a "file://" URL; absent when it is not a valid local file URL.
std::optional<std::string> fileURLPath(std::string_view url) {
  url.remove_prefix(std::string_view("file://").size());
  const auto end = url.find_first_of("?#");
  if (end != std::string_view::npos) url = url.substr(0, end);
  const auto slash = url.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = url.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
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

// `path` with every symbolic link resolved; missing trailing parts are kept as
// written. Empty when the file system refuses to tell.
std::string resolvedPath(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  if (error) return {};
  return resolved.string();
}

}  // namespace

std::optional<fs::path> MessagesLibrary::resolveAttachmentPath(const std::string& stored) const {
  const fs::path root = standardized(folderURL_);
  const std::string rootText = root.string();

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
  } else if (pathView.starts_with(rootText + "/")) {
    relative = pathView.substr(rootText.size() + 1);
  } else if (const auto marker = pathView.find(kMessagesMarker); marker != std::string_view::npos) {
    relative = pathView.substr(marker + kMessagesMarker.size());
  } else {
    return std::nullopt;
  }

  std::vector<std::string_view> components;
  for (std::size_t start = 0; start <= relative.size();) {
    const auto end = std::min(relative.find('/', start), relative.size());
    if (end > start) components.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  if (components.size() < 2 || components.front() != "Attachments") return std::nullopt;
  for (const auto component : components) {
    if (component == ".." || component == ".") return std::nullopt;
  }

  const std::string rootPrefix = resolvedPath(root);
  if (rootPrefix.empty()) return std::nullopt;
  const std::string prefix = rootPrefix == "/" ? rootPrefix : rootPrefix + "/";

  fs::path candidate = root;
  for (const auto component : components) {
    candidate /= component;
    if (!resolvedPath(candidate).starts_with(prefix)) return std::nullopt;
  }
  return candidate;
}

std::map<std::int64_t, std::vector<Attachment>> MessagesLibrary::loadAttachments(const std::string& chatList) const {
  std::map<std::int64_t, std::vector<Attachment>> attachments;
  const std::string statement =
      "SELECT DISTINCT maj.message_id, a.ROWID, a.filename, a.transfer_name, a.mime_type, a.uti, a.total_bytes\n"
      "FROM message_attachment_join maj\n"
      "JOIN attachment a ON a.ROWID = maj.attachment_id\n"
      "JOIN chat_message_join cmj ON cmj.message_id = maj.message_id\n"
      "WHERE cmj.chat_id IN (" +
      chatList +
      ")\n"
      "ORDER BY maj.message_id, a.ROWID";
  database_->query(statement, [&](const SQLiteDatabase::Row& row) {
    Attachment attachment;
    attachment.rowID = row.integerColumn(1);
    if (const auto filename = row.textColumn(2)) attachment.fileURL = resolveAttachmentPath(*filename);
    attachment.transferName = row.textColumn(3);
    attachment.mimeType = row.textColumn(4);
    attachment.uti = row.textColumn(5);
    attachment.totalBytes = row.integerColumn(6);
    attachments[row.integerColumn(0)].push_back(std::move(attachment));
  });
  return attachments;
}

}  // namespace quorvel
