// quorvel-cli verify EXPORT_FOLDER
#include <iostream>

#include "CommandLine.h"
#include "JsonEncoding.h"
#include "QuorvelKit/ExportVerification.h"

namespace quorvel::cli {

void addVerifyCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("verify", "Check an export folder against its verification.txt");
  auto folder = std::make_shared<std::string>();
  command->add_option("folder", *folder, "The export folder (holding verification.txt)")->required();

  command->callback([&action, folder] {
    action = [folder] {
      const auto verification = ExportBundle::verify(absoluteFolder(*folder));
      nlohmann::ordered_json files = nlohmann::ordered_json::array();
      for (const auto& file : verification.files) {
        files.push_back({{"file", file.file}, {"status", ExportBundle::statusName(file.status)}});
      }
      print({
          {"folder", verification.folder.string()},
          {"ok", verification.ok},
          {"reportSHA256", verification.reportSHA256},
          {"files", files},
          {"unlisted", verification.unlisted},
          {"unreadable", verification.unreadable},
      });
      std::cerr << ExportBundle::describe(verification) << '\n';
      return verification.ok ? 0 : 1;
    };
  });
}

}  // namespace quorvel::cli
