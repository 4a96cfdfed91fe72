// The second line of a conversation row: how many messages it holds and the
// day of its last one, in the user's locale and time zone.
#pragma once

#include <QLocale>
#include <QString>
#include <optional>

#include "QuorvelKit/Model.h"

namespace quorvel::app {

// "1 message · Jan 5, 2024", "1,204 messages · …"; nothing after " · " when
// there is no date. The count is grouped for `locale`.
QString conversationSubtitle(int messageCount, std::optional<Instant> lastMessageDate,
                             const QLocale& locale = QLocale());

// The abbreviated date style of `locale` (for English "Jan 5, 2024"), without
// time of day, in the system's time zone.
QString abbreviatedDate(Instant instant, const QLocale& locale = QLocale());

}  // namespace quorvel::app
