// Checking an export folder against its verification.txt, for File › Verify
// an Export…: every file of a large export is hashed, so the check runs away
// from the interface thread.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "QuorvelKit/ExportVerification.h"

namespace quorvel::app {

// What checking an export folder found: the check's findings, or the reason
// its verification.txt could not be read.
struct ExportCheck {
  QString folder;
  std::optional<ExportBundle::Verification> verification;
  QString error;

  bool operator==(const ExportCheck&) const = default;
};

// Checks `folder` (ExportBundle::verify) on a thread of the shared pool and
// hands what it found to `done` on the interface thread while `context` lives.
// Reads the folder only.
void checkExport(const QString& folder, QObject* context, std::function<void(ExportCheck)> done);

}  // namespace quorvel::app
