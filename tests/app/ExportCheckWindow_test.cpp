// The window that shows what checking an export found: file names from the
// export folder, which may hold direction controls, name each finding.
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include "views/verify/ExportCheckWindow.h"

using namespace quorvel;
using namespace quorvel::app;

class ExportCheckWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Every finding is named, a folder that cannot be read among them. A
  // right-to-left override in a file name would turn the words after it
  // around; each name is shown as an isolate of its own, as is the folder.
  void fileNamesAreIsolates() {
    ExportBundle::Verification verification;
    verification.files = {{"messages.csv", ExportBundle::FileCheck::Status::changed},
                          {"attachments/a\u202Ebc.jpg", ExportBundle::FileCheck::Status::missing},
                          {"transcript.pdf", ExportBundle::FileCheck::Status::ok}};
    verification.unlisted = {"photo\u202Egnp.exe"};
    verification.unreadable = {"attachments/locked"};
    verification.checksumList = ExportBundle::ChecksumListStatus::disagrees;
    QCOMPARE(ExportCheckWindow::findingLines(verification),
             (QStringList{QStringLiteral("Changed: \u2068messages.csv\u2069"),
                          QStringLiteral("Missing: \u2068attachments/a\u202Ebc.jpg\u202C\u2069"),
                          QStringLiteral("Not listed: \u2068photo\u202Egnp.exe\u202C\u2069"),
                          QStringLiteral("Cannot be read: \u2068attachments/locked\u2069"),
                          QStringLiteral("Does not agree with verification.txt: \u2068SHA256SUMS\u2069")}));

    ExportCheck check{QStringLiteral("/exports/Dana \u202E"), verification, {}};
    ExportCheckWindow window(check);
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("exportCheckFolder"))->text(),
             QStringLiteral("\u2068/exports/Dana \u202E\u202C\u2069"));
    QCOMPARE(window.findChild<QListWidget*>(QStringLiteral("exportCheckFindings"))->count(), 5);
  }

  // A timestamp reply beside the report shows the time it states; without
  // one there is no line for it.
  void theAttestedTimeIsShownWhenThereIsAReply() {
    ExportBundle::Verification verification;
    verification.ok = true;
    ExportCheckWindow without(ExportCheck{QStringLiteral("/exports/E"), verification, {}});
    QVERIFY(!without.findChild<QLabel*>(QStringLiteral("exportCheckTimestamp")));

    verification.timestamp = Timestamp::ReplyCheck{Timestamp::ReplyCheck::Status::signatureNotChecked,
                                                   1709739000.0 - kReferenceDateUnixOffset, ""};
    ExportCheckWindow with(ExportCheck{QStringLiteral("/exports/E"), verification, {}});
    const auto* label = with.findChild<QLabel*>(QStringLiteral("exportCheckTimestamp"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("verification.tsr states that verification.txt existed at 2024-03-06 "
                                           "15:30:00 UTC; signature not checked."));
  }
};

QTEST_MAIN(ExportCheckWindowTest)
#include "ExportCheckWindow_test.moc"
