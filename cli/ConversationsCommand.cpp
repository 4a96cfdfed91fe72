// quorvel-cli conversations --folder DIR
#include "CommandLine.h"
#include "JsonEncoding.h"
#include "JsonWriter.h"
#include "QuorvelKit/MessagesLibrary.h"

namespace quorvel::cli {

void addConversationsCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("conversations", "List the conversations of a Messages folder, newest first");
  // Held by shared_ptr because CLI11 fills it while parsing, and the stored action reads it after
  // this function has returned.
  auto folder = std::make_shared<std::string>();
  command->add_option("--folder", *folder, "Messages folder (holding chat.db)")->required();

  // Parsing only selects the work. This callback runs when the subcommand is given and stores the
  // action, which the caller runs later, so action must outlive the app's parsing.
  command->callback([&action, folder] {
    action = [folder] {
      const MessagesLibrary library(absoluteFolder(*folder));
      nlohmann::ordered_json source{
          {"snapshotDate", library.snapshotDate()},
          {"databaseSHA256", library.databaseSHA256()},
          {"databaseModified",
           library.databaseModified() ? nlohmann::ordered_json(*library.databaseModified()) : nullptr},
          {"computerName", library.computerName()},
      };
      // Only a folder whose write-ahead log held something has this digest.
      if (library.databaseWALSHA256()) source["databaseWALSHA256"] = *library.databaseWALSHA256();
      // source is written whole first, and then the conversations array is streamed one element at
      // a time.
      JsonWriter output;
      output.member("source", source);
      output.openArray("conversations");
      for (const auto& conversation : library.conversations()) output.element(toJson(conversation));
      output.close();
      output.finish();
      return 0;
    };
  });
}

}  // namespace quorvel::cli
