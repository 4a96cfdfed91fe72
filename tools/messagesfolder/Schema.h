#pragma once

namespace quorvel::fixtures {

// A current macOS database: every column of the seven tables the exporter reads,
// with the optional message columns, nanosecond dates and the real indexes.
extern const char* const kCurrentSchema;
// A database of macOS 10.12 or older: no destination_caller_id, date_edited,
// date_retracted or associated_message_emoji, no chat_message_join.message_date,
// dates in whole seconds.
extern const char* const kLegacySchema;
// The indexes of a current macOS database on those tables.
extern const char* const kCurrentIndexes;

}  // namespace quorvel::fixtures
