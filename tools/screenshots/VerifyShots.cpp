/*
 * Fills an ExportBundle::Verification by hand and shows it twice in an ExportCheckWindow. The
 * first picture is the passing result. The same object is then changed to a failing checksum list
 * and timestamp and shown again, with the folder and file list unchanged.
 */
#include "VerifyShots.h"

#include "ShotSupport.h"
#include "views/verify/ExportCheckWindow.h"

namespace quorvel::screenshots {

namespace {

bool shoot(const app::ExportCheck& check, const QDir& into, const QString& name) {
  app::ExportCheckWindow window(check);
  window.show();
  settle();
  return save(window, into, name);
}

}  // namespace

bool shootVerifyWindow(const QDir& into) {
  using Status = ExportBundle::FileCheck::Status;
  ExportBundle::Verification found;
  found.ok = true;
  found.reportSHA256 = "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03";
  found.files = {{"Jane Roe \u2014 texts 2024-03-06.pdf", Status::ok},
                 {"messages.csv", Status::ok},
                 {"attachments/QV000004-812-IMG_0012.jpeg", Status::ok},
                 {"SHA256SUMS", Status::ok}};
  found.checksumList = ExportBundle::ChecksumListStatus::agrees;
  // The time is given as Unix seconds minus kReferenceDateUnixOffset, so the reply holds it in
  // reference-date seconds.
  found.timestamp = Timestamp::ReplyCheck{Timestamp::ReplyCheck::Status::signatureNotChecked,
                                          1709739000.0 - kReferenceDateUnixOffset, ""};
  const QString folder = QStringLiteral("/home/examiner/Exports/Jane Roe \u2014 texts 2024-03-06");
  bool ok = shoot(app::ExportCheck{folder, found, {}}, into, QStringLiteral("verify-timestamp"));

  found.ok = false;
  found.checksumList = ExportBundle::ChecksumListStatus::disagrees;
  // The timestamp was set above, so the dereference here has a value.
  found.timestamp->status = Timestamp::ReplyCheck::Status::failed;
  found.timestamp->problem = "it attests other content than this verification.txt";
  // The second picture is taken even if the first one failed; both results are combined.
  return shoot(app::ExportCheck{folder, found, {}}, into, QStringLiteral("verify-timestamp-failed")) && ok;
}

}  // namespace quorvel::screenshots
