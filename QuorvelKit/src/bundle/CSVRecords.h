// messages.csv made a record at a time, for a writer that does not hold the
// whole text.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvelKit/ExportBundle.h"

namespace quorvel::detail {

// The text of ExportBundle::csv(), handed to `take` a piece at a time, in order, each piece
// one or more whole records. `onMessage` as for csv().
void csvPieces(const std::vector<Message>& messages, const ExportResult& result, const ExportOptions& options,
               const std::map<std::int64_t, std::string>& attachmentNames,
               const std::function<void(std::size_t done)>& onMessage,
               const std::function<void(std::string_view piece)>& take);

}  // namespace quorvel::detail
