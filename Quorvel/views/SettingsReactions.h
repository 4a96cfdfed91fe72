// What the settings form asks of the model when its values change: switching
// the date range on or off reloads the messages, moving a day of the range
// while it is on reloads them, and any change of the nine settings printed in
// the PDF redraws the preview. Changes are gathered and compared with the
// values last seen once the current event is handled, so that a burst (a new
// selection resets the range and switch together) asks once, and nothing is
// asked when the form is first shown.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include "model/AppModel.h"

namespace quorvel::app {

// The nine settings that the PDF shows, as texts, in one comparable list.
QStringList settingsSignature(const AppModel& model);

class SettingsReactions : public QObject {
  Q_OBJECT

 public:
  explicit SettingsReactions(AppModel& model, QObject* parent = nullptr);

 private:
  void evaluate();

  AppModel& model_;
  QTimer pending_;
  // The values seen at the last evaluation.
  bool limitDates_;
  Instant rangeStart_;
  Instant rangeEnd_;
  QStringList signature_;
};

}  // namespace quorvel::app
