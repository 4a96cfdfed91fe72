/*
 * Each helper connects its control's change signal to model.setSetting through a pointer to one
 * settings field, and refills the control through showSettings with the control as receiver, so
 * the refill stops once the control is destroyed.
 */
#include "views/settings/SettingsBinding.h"

#include <QCheckBox>

namespace quorvel::app {

QLineEdit* boundTextField(AppModel& model, std::string ExportSettings::*field, const QString& objectName,
                          const QString& placeholder) {
  auto* edit = new QLineEdit;
  edit->setObjectName(objectName);
  edit->setPlaceholderText(placeholder);
  QObject::connect(edit, &QLineEdit::textEdited, &model,
                   [&model, field](const QString& text) { model.setSetting(field, text.toStdString()); });
  showSettings(model, edit, [&model, edit, field] {
    const QString value = QString::fromStdString(model.settings().*field);
    if (edit->text() == value) return;
    edit->setText(value);
    // An unfocused field is scrolled back to its start, so a long value shows its beginning.
    if (!edit->hasFocus()) edit->setCursorPosition(0);
  });
  return edit;
}

SwitchRow* boundSwitchRow(AppModel& model, bool ExportSettings::*field, const QString& text,
                          const QString& objectName) {
  auto* row = new SwitchRow(text, objectName);
  QCheckBox* box = row->checkBox();
  QObject::connect(box, &QCheckBox::toggled, &model, [&model, field](bool on) { model.setSetting(field, on); });
  // setChecked emits toggled only when the state differs, and that stores back the value the model
  // already holds.
  showSettings(model, box, [&model, box, field] { box->setChecked(model.settings().*field); });
  return row;
}

}  // namespace quorvel::app
