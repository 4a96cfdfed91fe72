// The settings form's controls bound both ways to one field of the model's
// export settings: a change made in the control is stored in that field at
// once, and every change of the settings is shown in the control, which is
// left alone when it already shows the value (so typing keeps its cursor).
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QString>
#include <string>

#include "model/AppModel.h"
#include "views/settings/SwitchRow.h"

namespace quorvel::app {

// Calls `show` now and after every change of the model's settings, while
// `receiver` exists.
template <typename Show>
void showSettings(AppModel& model, QObject* receiver, Show show) {
  show();
  QObject::connect(&model, &AppModel::settingsChanged, receiver, show);
}

// A text field for a text setting, stored as typed.
QLineEdit* boundTextField(AppModel& model, std::string ExportSettings::*field, const QString& objectName,
                          const QString& placeholder = {});

// A switch row for an on/off setting; its check box is named `objectName`.
SwitchRow* boundSwitchRow(AppModel& model, bool ExportSettings::*field, const QString& text, const QString& objectName);

}  // namespace quorvel::app
