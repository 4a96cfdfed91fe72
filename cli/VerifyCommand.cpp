// quorvel-cli verify EXPORT_FOLDER [--tsa-ca FILE]
#include <filesystem>
#include <iostream>
#include <optional>

#include "CommandLine.h"
#include "JsonEncoding.h"
#include "QuorvelKit/ExportVerification.h"

namespace quorvel::cli {

namespace {

// null without a reply; else its status, the time it states (seconds since
// 2001-01-01T00:00:00Z and as UTC text) and why it fails.
nlohmann::ordered_json timestampJson(const std::optional<Timestamp::ReplyCheck>& timestamp) {
  // Returns null when there is no reply, so the timestamp key is always present in the JSON.
  if (!timestamp) return nullptr;
  return {
      {"status", Timestamp::statusName(timestamp->status)},
      {"time", timestamp->time ? nlohmann::ordered_json(*timestamp->time) : nullptr},
      {"timeUTC", timestamp->time ? nlohmann::ordered_json(Timestamp::utcText(*timestamp->time)) : nullptr},
      {"problem", timestamp->problem},
  };
}

}  // namespace

// Registers verify. CLI11 checks at parse time that --tsa-ca names an existing file, so a bad path
// is a parse error with status 2.
void addVerifyCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("verify", "Check an export folder against its verification.txt");
  auto folder = std::make_shared<std::string>();
  auto tsaCA = std::make_shared<std::optional<std::string>>();
  command->add_option("folder", *folder, "The export folder (holding verification.txt)")->required();
  command->add_option("--tsa-ca", *tsaCA, "PEM certificates of the time-stamp authority's CA")
      ->check(CLI::ExistingFile);

  command->callback([&action, folder, tsaCA] {
    action = [folder, tsaCA] {
      const auto verification = ExportBundle::verify(
          absoluteFolder(*folder), *tsaCA ? std::optional<std::filesystem::path>(**tsaCA) : std::nullopt);
      nlohmann::ordered_json files = nlohmann::ordered_json::array();
      for (const auto& file : verification.files) {
        // Each listed file is reported with the name of its status.
        files.push_back({{"file", file.file}, {"status", ExportBundle::statusName(file.status)}});
      }
      print({
          {"folder", verification.folder.string()},
          {"ok", verification.ok},
          {"reportSHA256", verification.reportSHA256},
          {"files", files},
          {"unlisted", verification.unlisted},
          {"unreadable", verification.unreadable},
          {"sha256sums", ExportBundle::statusName(verification.checksumList)},
          {"timestamp", timestampJson(verification.timestamp)},
      });
      // The descriptions go to stderr, leaving stdout for the JSON alone.
      std::cerr << ExportBundle::describe(verification) << '\n';
      if (verification.timestamp) std::cerr << ExportBundle::describe(*verification.timestamp) << '\n';
      // Status 1 when verification fails, the same as a runtime failure in main, so a script can
      // test the exit status alone.
      return verification.ok ? 0 : 1;
    };
  });
}

}  // namespace quorvel::cli
