// Shared pieces of quorvel-cli's commands.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuorvelKit/ExportOptions.h"
#include "QuorvelKit/MessagesLibrary.h"
#include "QuorvelKit/Model.h"

namespace quorvel::cli {

// A mistake in how the command was called (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a subcommand does once the command line has been parsed; returns the
// exit status.
using Action = std::function<int()>;

// Each command registers itself on the application and stores its action.
void addConversationsCommand(CLI::App& app, Action& action);
void addMessagesCommand(CLI::App& app, Action& action);
void addRenderCommand(CLI::App& app, Action& action);
void addExportCommand(CLI::App& app, Action& action);
void addRsmfCommand(CLI::App& app, Action& action);
void addVerifyCommand(CLI::App& app, Action& action);
void addTimestampRequestCommand(CLI::App& app, Action& action);

// An ISO 8601 date-time with "Z" or a ±hh:mm offset (fractional seconds
// allowed) as an instant; throws UsageError when it is not one.
Instant parseDateTime(const std::string& text);

// The inclusive range of --from and --to, each absent when not given; throws
// UsageError when either is no date-time or --from is later than --to (a
// range that could hold no message).
struct DateRange {
  std::optional<Instant> from;
  std::optional<Instant> to;
};
DateRange parseDateRange(const std::optional<std::string>& from, const std::optional<std::string>& to);

// A size limit given in decimal megabytes ("25", "0.5"; 1 MB = 1,000,000
// bytes) as whole bytes, rounded down; throws UsageError unless it is a plain
// positive decimal number of at most a million megabytes that gives at least
// one byte.
std::int64_t parseMegabytes(const std::string& text);

// The folder as an absolute path, so that every location derived from it is absolute.
std::string absoluteFolder(const std::string& folder);

// Says on standard error, once per file, which pictures of the transcript
// could not be decoded (they are listed as attachments instead).
void reportUndecodablePictures(const ExportResult& result);

// The conversation the library lists under exactly `id`, with or without its
// totals; throws UsageError when there is none, SQLiteError when the
// database cannot be read.
Conversation findConversation(const MessagesLibrary& library, const std::string& id, ConversationTotals totals);

}  // namespace quorvel::cli
