/*
 * Drives an AppModel on a Messages folder through a fixed run of states and saves the main view
 * after each one. ExportHere answers the folder prompt with a temporary folder, so exports run
 * without anyone there, and shootExporting catches the footer in the middle of an export. The
 * folder must reach the ready phase before the view is built. Each settings change waits for the
 * preview to finish rendering before the picture is taken. Settings are put back afterwards, so
 * later pictures start from the labelled state with RSMF and the date range off.
 */
#include "MainViewShots.h"

#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

#include "ShotSupport.h"
#include "model/AppModel.h"
#include "views/window/MainView.h"

namespace quorvel::screenshots {

namespace {

using app::AppModel;

// The window's content on a common laptop and on a small screen.
constexpr QSize kWindowSizes[] = {QSize(1440, 900), QSize(1024, 700)};
// Smaller than both entries of kWindowSizes; its picture is saved without a size suffix.
constexpr QSize kNarrowestSize(960, 640);

// "main-empty" at 1440x900 becomes "main-empty-1440x900".
QString sized(const QString& name, const QSize& size) {
  return name + QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
}

// Exports go to a temporary folder, and nothing is shown afterwards.
class ExportHere : public app::Dialogs, public app::FileManager {
 public:
  // Every export writes into destination_, which goes away with this object; a file prompt is
  // always cancelled.
  std::optional<QString> chooseFolder(const app::FolderDialogRequest&) override { return destination_.path(); }
  std::optional<QString> chooseFile(const app::FileDialogRequest&) override { return std::nullopt; }
  void reveal(const QString&) override {}

 private:
  QTemporaryDir destination_;
};

// Exports the selected conversation and saves the view once a third of the
// pages are drawn: saved from the model's signal, since the pages go by
// faster than a wait between events would see them.
bool shootExporting(AppModel& model, QWidget& view, const QDir& into, const QString& name) {
  // Only the first progress update past a third saves; saved makes every later update return at
  // once.
  bool saved = false;
  bool ok = false;
  const QMetaObject::Connection watching = QObject::connect(&model, &AppModel::exportProgressChanged, &view, [&] {
    const auto& progress = model.exportProgress();
    // Integer test with no division: with total 30, done 9 gives 27 < 30 and is skipped, while
    // done 10 gives 30 and is saved.
    if (saved || !progress || progress->stage != ExportBundle::WriteProgress::Stage::drawing ||
        progress->done * 3 < progress->total) {
      return;
    }
    saved = true;
    ok = save(view, into, name);
  });
  model.exportConversation();
  waitFor([&] { return !model.isExporting(); });
  // The lambda holds references to this function's locals, and its context object `view` outlives
  // them, so the connection must end here.
  QObject::disconnect(watching);
  // False if the export ended before drawing passed a third, or never reported the drawing stage.
  return saved && ok;
}

}  // namespace

bool shootMainView(const QString& messagesFolder, const QDir& into) {
  ExportHere exportHere;
  AppModel model(app::Platform{.dialogs = &exportHere, .fileManager = &exportHere, .previewDelayMilliseconds = 0});
  model.startWithFolder(messagesFolder);
  // A timeout, or any phase other than ready once loading ends, stops the run with the model's
  // error text.
  if (!waitFor([&] {
        return model.phase().kind != app::Phase::Kind::loading && model.phase().kind != app::Phase::Kind::needsFolder;
      }) ||
      model.phase().kind != app::Phase::Kind::ready) {
    std::fprintf(stderr, "the folder did not open: %s\n", qPrintable(model.phase().errorText));
    return false;
  }
  app::MainView view(model);
  view.resize(kWindowSizes[0]);
  view.show();
  settle();
  bool ok = true;
  for (const QSize& size : kWindowSizes) {
    view.resize(size);
    settle();
    // save comes before `&& ok`, so every picture is still attempted after an earlier failure.
    ok = save(view, into, sized(QStringLiteral("main-empty"), size)) && ok;
  }

  // Skipped entirely when the folder has no non-group conversation.
  if (const std::optional<Conversation> conversation = largest(model, false)) {
    ok = selectAndWait(model, *conversation) && ok;
    ExportSettings labelled = model.settings();
    labelled.caseTitle = "Smith v. Smith, No. 24-FL-0012";
    labelled.exhibitLabel = "Exhibit A";
    model.setSettings(labelled);
    waitFor([&] { return !model.isRenderingPreview(); });
    settle(800);
    for (const QSize& size : kWindowSizes) {
      view.resize(size);
      settle(400);
      ok = save(view, into, sized(QStringLiteral("main-conversation"), size)) && ok;
    }
    // The end of the settings form, with the RSMF file switched on.
    if (auto* scroll = view.findChild<QScrollArea*>()) {
      model.setSetting(&ExportSettings::writeRSMF, true);
      view.resize(kWindowSizes[0]);
      settle(400);
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      settle(200);
      ok = save(view, into, sized(QStringLiteral("main-settings-end"), kWindowSizes[0])) && ok;
      scroll->verticalScrollBar()->setValue(0);
      model.setSetting(&ExportSettings::writeRSMF, false);
    }
    // A prefix far longer than the column: the column keeps its width.
    ExportSettings longPrefix = model.settings();
    longPrefix.batesPrefix = "SMITH-V-SMITH-24-FL-0012-EXHIBIT-A-PLAINTIFF-PRODUCTION-VOL-";
    model.setSettings(longPrefix);
    waitFor([&] { return !model.isRenderingPreview(); });
    settle(400);
    ok = save(view, into, sized(QStringLiteral("main-long-prefix"), kWindowSizes[1])) && ok;
    // Restores the labelled settings so the long prefix appears in no later picture.
    model.setSettings(labelled);
    // A day of the range stepped: the count waits for the new load.
    ExportSettings ranged = model.settings();
    ranged.limitDates = true;
    // The first load, with limitDates on, must finish so that the stepped range starts a fresh
    // load of its own.
    model.setSettings(ranged);
    waitFor([&] { return !model.isLoadingMessages() && !model.isRenderingPreview(); });
    ranged.rangeEnd -= 86400;
    model.setSettings(ranged);
    // Only 100 ms, with no wait: this catches the count while the new load is still running,
    // before main-range is taken after it.
    settle(100);
    ok = save(view, into, sized(QStringLiteral("main-counting"), kWindowSizes[1])) && ok;
    waitFor([&] { return !model.isLoadingMessages() && !model.isRenderingPreview(); });
    settle(400);
    ok = save(view, into, sized(QStringLiteral("main-range"), kWindowSizes[1])) && ok;
    view.resize(kWindowSizes[0]);
    settle(400);
    ok = save(view, into, sized(QStringLiteral("main-range"), kWindowSizes[0])) && ok;
    ranged.limitDates = false;
    model.setSettings(ranged);
    waitFor([&] { return !model.isLoadingMessages() && !model.isRenderingPreview(); });
    for (const QSize& size : kWindowSizes) {
      view.resize(size);
      settle(400);
      ok = shootExporting(model, view, into, sized(QStringLiteral("main-exporting"), size)) && ok;
    }
    // Clears the export warning so the narrowest and group pictures are taken without it.
    model.setExportWarning(std::nullopt);
    // The window's narrowest content: the three columns must still fit.
    view.resize(kNarrowestSize);
    settle(400);
    ok = save(view, into, QStringLiteral("main-narrowest")) && ok;
    view.resize(kWindowSizes[0]);
    settle(400);
  }
  if (const std::optional<Conversation> group = largest(model, true)) {
    ok = selectAndWait(model, *group) && ok;
    settle(400);
    ok = save(view, into, sized(QStringLiteral("main-group"), kWindowSizes[0])) && ok;
  }

  // A set warning is what makes view.exportAlert() available; a null alert turns ok false and is
  // not accepted.
  model.setExportWarning(QStringLiteral(
      "The PDF was created, but 2 original attachment file(s) could not be read and were not copied. See "
      "attachments-missing.csv in the export folder. Confirm the files open in Messages on the Mac, copy the folder "
      "again, then reload and export again."));
  settle();
  QMessageBox* alert = view.exportAlert();
  ok = alert && save(view, into, QStringLiteral("export-alert"), alert) && ok;
  if (alert) alert->accept();
  return ok;
}

}  // namespace quorvel::screenshots
