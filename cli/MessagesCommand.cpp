// quorvel-cli messages --folder DIR --conversation ID [--from T] [--to T]
#include "CommandLine.h"
#include "JsonEncoding.h"
#include "JsonWriter.h"
#include "QuorvelKit/MessagesLibrary.h"

namespace quorvel::cli {

namespace {

// CLI11 writes parsed values into these fields; from and to stay empty unless they are given.
struct MessagesArguments {
  std::string folder;
  std::string conversation;
  std::optional<std::string> from;
  std::optional<std::string> to;
};

}  // namespace

void addMessagesCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("messages", "Load one conversation's messages");
  auto arguments = std::make_shared<MessagesArguments>();
  command->add_option("--folder", arguments->folder, "Messages folder (holding chat.db)")->required();
  command->add_option("--conversation", arguments->conversation, "Conversation id, as listed")->required();
  command->add_option("--from", arguments->from, "Earliest instant, ISO 8601 (inclusive)");
  command->add_option("--to", arguments->to, "Latest instant, ISO 8601 (inclusive)");

  command->callback([&action, arguments] {
    action = [arguments] {
      // The dates are checked before the library is opened, so a bad --from or --to fails without
      // reading the database.
      const auto [from, to] = parseDateRange(arguments->from, arguments->to);
      const MessagesLibrary library(absoluteFolder(arguments->folder));
      const auto conversation = findConversation(library, arguments->conversation, ConversationTotals::counted);
      const auto load = library.load(conversation, from, to);

      const auto owner = library.ownerIdentifier(conversation);
      // Written a message at a time: a conversation of a million messages would
      // otherwise need its whole document in memory besides the load.
      JsonWriter output;
      output.member("conversation", toJson(conversation));
      // A missing owner is written as null rather than left out.
      output.member("ownerIdentifier", owner ? nlohmann::ordered_json(*owner) : nullptr);
      // The load's counts are written before the array, so a reader meets them before the
      // messages.
      output.member("skippedRows", load.skippedRows);
      output.member("attachmentCount", load.attachmentCount);
      output.member("unavailableAttachmentCount", load.unavailableAttachmentCount);
      output.openArray("messages");
      // Each message is encoded and written on its own, so only one message's JSON exists at a
      // time.
      for (const auto& message : load.messages) output.element(toJson(message));
      output.close();
      // finish throws when standard output could not be written, so the command never returns 0
      // after a failed write.
      output.finish();
      return 0;
    };
  });
}

}  // namespace quorvel::cli
