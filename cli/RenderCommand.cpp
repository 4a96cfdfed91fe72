// quorvel-cli render --folder DIR --conversation ID --out FILE.pdf [--force] [--max-pdf-size MB] [settings]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "JsonEncoding.h"
#include "QuorvelKit/PDFExporter.h"
#include "QuorvelKit/PDFParts.h"
#include "TranscriptArguments.h"

namespace quorvel::cli {

namespace {

namespace fs = std::filesystem;

std::runtime_error systemError(const std::string& what, const fs::path& path) {
  return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// Writes `bytes` to a temporary file beside `target` and moves it into place:
// replacing what is there only when `replace` is set, so that `target` is
// either untouched or whole.
void writeInPlace(const fs::path& target, const std::vector<std::uint8_t>& bytes, bool replace) {
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw systemError("cannot write beside", target);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // mkstemp makes the file for its owner alone; a PDF gets the usual bits.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const bool complete = written == bytes.size() && ::fchmod(fd, 0666 & ~mask) == 0 && ::fsync(fd) == 0;
  const int savedErrno = errno;
  ::close(fd);
  if (!complete) {
    ::unlink(temporary.c_str());
    errno = savedErrno;
    throw systemError("cannot write", target);
  }
  // A link fails on an existing name, where a rename would replace it.
  const bool placed = replace ? ::rename(temporary.c_str(), target.c_str()) == 0
                              : ::link(temporary.c_str(), target.c_str()) == 0;
  const int placeErrno = errno;
  ::unlink(temporary.c_str());
  if (!placed) {
    errno = placeErrno;
    if (errno == EEXIST) throw std::runtime_error(target.string() + " already exists (use --force to replace it)");
    throw systemError("cannot write", target);
  }
}

void refuseExisting(const std::vector<fs::path>& targets) {
  for (const fs::path& target : targets) {
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(target, ignored))) {
      throw std::runtime_error(target.string() + " already exists (use --force to replace it)");
    }
  }
}

}  // namespace

void addRenderCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("render", "Render one conversation's transcript PDF");
  auto arguments = std::make_shared<TranscriptArguments>();
  auto out = std::make_shared<std::string>();
  auto force = std::make_shared<bool>(false);
  addTranscriptOptions(*command, *arguments);
  command->add_option("--out", *out, "Where to write the PDF")->required();
  command->add_flag("--force", *force, "Replace files that already exist");

  command->callback([&action, arguments, out, force] {
    action = [arguments, out, force] {
      const PreparedTranscript prepared = prepareTranscript(*arguments);
      const fs::path target = fs::absolute(*out);
      if (!*force && !prepared.options.maxPDFBytes) refuseExisting({target});
      const PDFExporter exporter(prepared.conversation, prepared.messages, prepared.options,
                                SourceInfo(*prepared.library));
      const ExportResult result = exporter.render();
      if (result.pdf.empty()) throw std::runtime_error("the PDF could not be made");

      std::vector<PDFPart> parts;
      if (prepared.options.maxPDFBytes) parts = PDFParts::split(result, prepared.options, *prepared.options.maxPDFBytes);
      std::vector<fs::path> targets;
      if (parts.size() > 1) {
        // Parts stand beside the named file, which is not written.
        const int partCount = static_cast<int>(parts.size());
        for (int k = 1; k <= partCount; ++k) {
          targets.push_back(target.parent_path() / PDFParts::fileName(target.stem().string(), k, partCount));
        }
      } else {
        targets.push_back(target);
      }
      if (!*force) refuseExisting(targets);
      if (parts.size() > 1) {
        for (std::size_t k = 0; k < parts.size(); ++k) writeInPlace(targets[k], parts[k].pdf, *force);
      } else {
        writeInPlace(target, result.pdf, *force);
      }

      nlohmann::ordered_json pages = nlohmann::ordered_json::object();
      for (const auto& [id, page] : result.pageForMessage) pages[std::to_string(id)] = page;
      nlohmann::ordered_json pdfs = nlohmann::ordered_json::array();
      for (const fs::path& written : targets) pdfs.push_back(written.string());
      print({
          {"pageCount", result.pageCount},
          {"firstBates", result.firstBates},
          {"lastBates", result.lastBates},
          {"messageCount", result.messageCount},
          {"embeddedImageCount", result.embeddedImageCount},
          {"embeddedVideoCount", result.embeddedVideoCount},
          {"pageForMessage", pages},
          {"pdfs", pdfs},
      });
      return 0;
    };
  });
}

}  // namespace quorvel::cli
