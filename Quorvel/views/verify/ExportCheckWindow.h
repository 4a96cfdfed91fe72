// The window that shows what checking an export found: the sentence saying
// whether every file matches its verification.txt, each file that changed, is
// missing or is not listed, the time a timestamp reply beside the report
// attests (signature not checked) or why it fails, and the SHA-256 of the
// report itself; or, when the report could not be read, why.
#pragma once

#include <QDialog>

#include "model/ExportCheck.h"

namespace quorvel::app {

class ExportCheckWindow : public QDialog {
  Q_OBJECT

 public:
  explicit ExportCheckWindow(const ExportCheck& check, QWidget* parent = nullptr);

  // One line per file that does not match, in the report's order, then the
  // files the report does not list: "Changed: …", "Missing: …", "Not listed: …",
  // "Cannot be read: …", and "Does not agree with verification.txt: SHA256SUMS"
  // when it does not; each name an isolate.
  static QStringList findingLines(const ExportBundle::Verification& verification);
};

}  // namespace quorvel::app
