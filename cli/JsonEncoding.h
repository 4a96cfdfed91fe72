// The JSON forms of the library's values that quorvel-cli prints. Field names
// and shapes are a contract other tools rely on.
#pragma once

#include <nlohmann/json.hpp>

#include "QuorvelKit/Model.h"

namespace quorvel::cli {

nlohmann::ordered_json toJson(const Handle& handle);
nlohmann::ordered_json toJson(const Conversation& conversation);
nlohmann::ordered_json toJson(const Attachment& attachment);
nlohmann::ordered_json toJson(const Reaction& reaction);
nlohmann::ordered_json toJson(const Message& message);

// Writes the document and a line feed to standard output. Text that is not
// valid UTF-8 is replaced rather than failing. Throws std::runtime_error
// when the output could not be written (flushOutput).
void print(const nlohmann::ordered_json& document);

// Flushes standard output; throws std::runtime_error ("cannot write the
// output") when anything written to it so far could not be written.
void flushOutput();

}  // namespace quorvel::cli
