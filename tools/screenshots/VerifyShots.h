// Pictures of the "Verify an Export…" window with a timestamp reply beside
// the report.
#pragma once

#include <QDir>

namespace quorvel::screenshots {

// Saves verify-timestamp.png (every file matches; the time the reply states,
// signature not checked) and verify-timestamp-failed.png (SHA256SUMS and the
// reply do not agree with the report) in `into`; false when one fails.
bool shootVerifyWindow(const QDir& into);

}  // namespace quorvel::screenshots
