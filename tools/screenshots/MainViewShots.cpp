#include "MainViewShots.h"

#include <QMessageBox>
#include <cstdio>

#include "ShotSupport.h"
#include "model/AppModel.h"
#include "views/window/MainView.h"

namespace quorvel::screenshots {

namespace {

using app::AppModel;

// The window's content at a common laptop size.
constexpr QSize kWindowSize(1280, 800);
constexpr QSize kNarrowestSize(960, 640);

}  // namespace

bool shootMainView(const QString& messagesFolder, const QDir& into) {
  AppModel model(app::Platform{.previewDelayMilliseconds = 0});
  model.startWithFolder(messagesFolder);
  if (!waitFor([&] {
        return model.phase().kind != app::Phase::Kind::loading && model.phase().kind != app::Phase::Kind::needsFolder;
      }) ||
      model.phase().kind != app::Phase::Kind::ready) {
    std::fprintf(stderr, "the folder did not open: %s\n", qPrintable(model.phase().errorText));
    return false;
  }
  app::MainView view(model);
  view.resize(kWindowSize);
  view.show();
  settle();
  bool ok = save(view, into, QStringLiteral("main-empty"));

  if (const std::optional<Conversation> conversation = largest(model, false)) {
    ok = selectAndWait(model, *conversation) && ok;
    ExportSettings labelled = model.settings();
    labelled.caseTitle = "Smith v. Smith, No. 24-FL-0012";
    labelled.exhibitLabel = "Exhibit A";
    model.setSettings(labelled);
    waitFor([&] { return !model.isRenderingPreview(); });
    settle(800);
    ok = save(view, into, QStringLiteral("main-conversation")) && ok;
    // The window's narrowest content: the three columns must still fit.
    view.resize(kNarrowestSize);
    settle(400);
    ok = save(view, into, QStringLiteral("main-narrowest")) && ok;
    view.resize(kWindowSize);
    settle(400);
  }
  if (const std::optional<Conversation> group = largest(model, true)) {
    ok = selectAndWait(model, *group) && ok;
    settle(400);
    ok = save(view, into, QStringLiteral("main-group")) && ok;
  }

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
