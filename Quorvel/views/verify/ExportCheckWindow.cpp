/*
 * Builds a read-only report dialog from an ExportCheck, from top to bottom: the checked folder, a
 * headline, a list of findings, the timestamp line, the report's digest, and a Close button. With
 * no verification it shows only the folder, the error as a red headline and the button. All
 * outside names are wrapped as directional isolates. findingLines is static, so its lines can be
 * built without a window.
 */
#include "views/verify/ExportCheckWindow.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "QuorvelKit/Sha256Sums.h"
#include "views/shared/IsolatedText.h"
#include "views/shared/Style.h"

namespace quorvel::app {

namespace {

QLabel* wrappingLabel(const QString& objectName, const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(objectName);
  label->setWordWrap(true);
  // Plain text keeps names taken from the export from being read as rich-text markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

QStringList ExportCheckWindow::findingLines(const ExportBundle::Verification& verification) {
  QStringList lines;
  for (const ExportBundle::FileCheck& file : verification.files) {
    const QString name = isolated(QString::fromStdString(file.file));
    // Matching files add nothing, so an export where every file matches yields no lines from this
    // loop.
    switch (file.status) {
      case ExportBundle::FileCheck::Status::ok: break;
      case ExportBundle::FileCheck::Status::changed: lines.append(QStringLiteral("Changed: ") + name); break;
      case ExportBundle::FileCheck::Status::missing: lines.append(QStringLiteral("Missing: ") + name); break;
    }
  }
  // Files present but absent from the report, then unreadable ones, follow the per-file lines in
  // the order the verification holds them.
  for (const std::string& name : verification.unlisted) {
    lines.append(QStringLiteral("Not listed: ") + isolated(QString::fromStdString(name)));
  }
  for (const std::string& name : verification.unreadable) {
    lines.append(QStringLiteral("Cannot be read: ") + isolated(QString::fromStdString(name)));
  }
  if (verification.checksumList == ExportBundle::ChecksumListStatus::disagrees) {
    // The checksum list's name is copied from its data and size rather than read as a terminated
    // string.
    lines.append(QStringLiteral("Does not agree with verification.txt: ") +
                 isolated(QString::fromLatin1(ExportBundle::kSha256SumsName.data(),
                                              static_cast<qsizetype>(ExportBundle::kSha256SumsName.size()))));
  }
  return lines;
}

ExportCheckWindow::ExportCheckWindow(const ExportCheck& check, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("exportCheckWindow"));
  setWindowTitle(QStringLiteral("Verify an Export"));
  setMinimumWidth(560);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 16);
  layout->setSpacing(10);

  // The folder is shown with native separators and isolated, so direction marks in the path cannot
  // reorder the caption.
  auto* folder = wrappingLabel(QStringLiteral("exportCheckFolder"), isolated(QDir::toNativeSeparators(check.folder)));
  folder->setFont(style::captionFont(font()));
  style::setTextColor(folder, style::secondaryColor(palette()));
  layout->addWidget(folder);

  // A pointer into the optional keeps the later checks short; null means the report could not be
  // read, and check.error says why.
  const ExportBundle::Verification* found = check.verification ? &*check.verification : nullptr;
  QLabel* headline = wrappingLabel(QStringLiteral("exportCheckHeadline"),
                                   found ? QString::fromStdString(ExportBundle::describe(*found)) : check.error);
  headline->setFont(style::headlineFont(font()));
  // Colour only marks trouble: orange when the verification found problems, red when there is no
  // verification; a passing check keeps the normal text colour.
  if (!found || !found->ok) style::setTextColor(headline, found ? style::orangeColor(palette()) : style::redColor());
  layout->addWidget(headline);

  const QStringList findings = found ? findingLines(*found) : QStringList();
  // A failed timestamp alone has its own line below rather than an empty list.
  if (found && !found->ok && !findings.isEmpty()) {
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("exportCheckFindings"));
    list->addItems(findings);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // A list to read, not to pick from: no row should look chosen.
    list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(list, 1);
  }
  // Shown whenever a timestamp reply was examined, whether or not the files matched.
  if (found && found->timestamp) {
    // The time a reply attests, or why it fails; the window has no CA to check
    // its signature with.
    auto* timestamp = wrappingLabel(QStringLiteral("exportCheckTimestamp"),
                                    QString::fromStdString(ExportBundle::describe(*found->timestamp)));
    // Only a failed reply turns orange; every other status keeps the normal colour.
    if (found->timestamp->status == Timestamp::ReplyCheck::Status::failed) {
      style::setTextColor(timestamp, style::orangeColor(palette()));
    }
    layout->addWidget(timestamp);
  }
  if (found) {
    auto* digest = wrappingLabel(QStringLiteral("exportCheckReportDigest"),
                                 QStringLiteral("Report SHA-256: ") + QString::fromStdString(found->reportSHA256));
    digest->setFont(style::monospacedFont(font()));
    // Selectable so the digest can be copied and compared elsewhere; the fixed-width font keeps
    // its characters evenly spaced.
    digest->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(digest);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  // Close has the reject role, so both it and Escape end the dialog through reject().
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

}  // namespace quorvel::app
