// quorvel-cli timestamp-request EXPORT_FOLDER [--force]
#include <filesystem>
#include <iostream>

#include "CommandLine.h"
#include "JsonEncoding.h"
#include "QuorvelKit/ExportBundle.h"
#include "QuorvelKit/Hashing.h"
#include "QuorvelKit/Timestamp.h"

namespace quorvel::cli {

namespace {

namespace fs = std::filesystem;

// How the request goes to a time-stamp authority and the reply is looked at,
// run in the export folder; TSA_URL stands for the authority's address.
std::vector<std::string> sendingCommands() {
  // The commands use the bare file names, so they only work when run from inside the export
  // folder.
  const std::string request(Timestamp::kRequestName);
  const std::string reply(Timestamp::kReplyName);
  return {
      "curl -sS -H 'Content-Type: application/timestamp-query' --data-binary @" + request + " -o " + reply + " TSA_URL",
      "openssl ts -reply -in " + reply + " -text",
      "openssl ts -verify -in " + reply + " -queryfile " + request + " -CAfile TSA_CA.pem",
  };
}

}  // namespace

// Registers timestamp-request, which writes a request file beside verification.txt and prints how
// to send it and how to check the reply.
void addTimestampRequestCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand(
      "timestamp-request", "Write verification.tsq, an RFC 3161 time-stamp request for an export's verification.txt");
  auto folder = std::make_shared<std::string>();
  auto force = std::make_shared<bool>(false);
  command->add_option("folder", *folder, "The export folder (holding verification.txt)")->required();
  command->add_flag("--force", *force, "Replace an existing verification.tsq");

  command->callback([&action, folder, force] {
    action = [folder, force] {
      const fs::path exportFolder = absoluteFolder(*folder);
      const fs::path report = exportFolder / "verification.txt";
      std::error_code ignored;
      // symlink_status does not follow links, so a symbolic link named verification.txt is refused
      // like a missing file. The error_code keeps a failed stat from throwing, and the check then
      // simply fails.
      if (!fs::is_regular_file(fs::symlink_status(report, ignored))) {
        throw UsageError("There is no verification.txt in " + exportFolder.string() + " to timestamp.");
      }
      const fs::path target = exportFolder / Timestamp::kRequestName;
      // Without --force, any existing entry stops the command before anything is hashed or
      // written, including a dangling link, because symlink_status looks at the link itself.
      if (!*force && fs::exists(fs::symlink_status(target, ignored))) {
        throw UsageError(target.string() +
                         " already exists; give --force to replace it (a reply to it then no "
                         "longer matches)");
      }
      // The request is built from the hex SHA-256 of verification.txt as it reads now. The same
      // digest is printed so that a reply can be matched to this report.
      const std::string reportSHA256 = Hashing::sha256Hex(report);
      // *force is passed on to the writer as well, so an existing file is only ever replaced when
      // --force was given.
      ExportBundle::writeWholeFile(target, Timestamp::request(reportSHA256), *force);

      // The JSON on stdout carries all three commands. The guidance on stderr shows only the first
      // two and points to verify instead of the third.
      const std::vector<std::string> commands = sendingCommands();
      print({{"request", target.string()}, {"reportSHA256", reportSHA256}, {"commands", commands}});
      // The human-readable guidance goes to stderr so that stdout holds nothing but the JSON.
      std::cerr << "Wrote " << target.string() << ", a time-stamp request for verification.txt (SHA-256 "
                << reportSHA256 << ").\n"
                << "In the export folder, send it to a time-stamp authority (TSA_URL: its address) and save the "
                   "reply beside it:\n  "
                << commands[0] << "\nLook at the reply:\n  " << commands[1]
                << "\nThen check it with the authority's CA certificate:\n  quorvel-cli verify "
                << exportFolder.string() << " --tsa-ca TSA_CA.pem\n";
      return 0;
    };
  });
}

}  // namespace quorvel::cli
