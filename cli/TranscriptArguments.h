// The arguments `render` and `export` share: which conversation, which dates,
// and the export settings, turned into options by the same rule the
// application uses.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "CommandLine.h"
#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/MessagesLibrary.h"

namespace quorvel::cli {

struct TranscriptArguments {
  std::string folder;
  std::string conversation;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<std::string> caseTitle;
  std::optional<std::string> exhibit;
  std::optional<std::string> ownerName;
  std::optional<std::string> ownerID;
  std::optional<std::string> batesPrefix;
  // Kept as typed and read in full, so that a number out of range is an error
  // rather than silently the nearest one.
  std::optional<std::string> batesStart;
  std::optional<std::string> timeZone;
  std::optional<std::string> paper;
  bool noImages = false;
  bool noDeleted = false;
  bool receipts = false;
  std::optional<std::string> contacts;
  std::optional<std::string> maxPDFSize;
  bool noDeclaration = false;
};

// Adds --folder, --conversation, --from, --to, the settings flags, --contacts,
// --max-pdf-size and --no-declaration.
void addTranscriptOptions(CLI::App& command, TranscriptArguments& arguments);

// An open library with one conversation loaded and its export options.
struct PreparedTranscript {
  std::unique_ptr<MessagesLibrary> library;
  Conversation conversation;
  std::vector<Message> messages;
  ExportOptions options;
};

// Reads the contact names (when --contacts is given), opens the folder, finds
// and loads the conversation and makes the options. Throws UsageError for bad
// flags or an unknown conversation, Contacts::ContactsError for an unreadable
// contacts source (before the folder is opened).
PreparedTranscript prepareTranscript(const TranscriptArguments& arguments);

}  // namespace quorvel::cli
