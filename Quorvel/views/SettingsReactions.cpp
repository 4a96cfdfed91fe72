/*
 * Decides whether a model change needs a message reload or a preview redraw. The constructor
 * records the starting values, so nothing is asked at first show. Twelve change signals each
 * restart one zero-interval single-shot timer, and evaluate compares the model with the recorded
 * values when that timer fires.
 */
#include "views/SettingsReactions.h"

namespace quorvel::app {

QStringList settingsSignature(const AppModel& model) {
  return {model.caseTitle(),
          model.exhibitLabel(),
          model.ownerName(),
          model.ownerIdentifier(),
          model.batesPrefix(),
          QString::number(model.batesStart()),
          model.includeImages() ? QStringLiteral("true") : QStringLiteral("false"),
          QString::fromLatin1(rawValue(model.paperSize())),
          model.timeZoneID()};
}

SettingsReactions::SettingsReactions(AppModel& model, QObject* parent)
    : QObject(parent), model_(model), limitDates_(model.limitDates()), rangeStart_(model.rangeStart()),
      rangeEnd_(model.rangeEnd()), signature_(settingsSignature(model)) {
  pending_.setSingleShot(true);
  pending_.setInterval(0);
  connect(&pending_, &QTimer::timeout, this, &SettingsReactions::evaluate);
  for (auto changed : {&AppModel::limitDatesChanged, &AppModel::rangeStartChanged, &AppModel::rangeEndChanged,
                       &AppModel::caseTitleChanged, &AppModel::exhibitLabelChanged, &AppModel::ownerNameChanged,
                       &AppModel::ownerIdentifierChanged, &AppModel::batesPrefixChanged,
                       &AppModel::batesStartChanged, &AppModel::includeImagesChanged, &AppModel::paperSizeChanged,
                       &AppModel::timeZoneIDChanged}) {
    // Restarting a running single-shot timer only reschedules it, so a burst of signals in one
    // event leads to a single evaluate.
    connect(&model_, changed, &pending_, qOverload<>(&QTimer::start));
  }
}

void SettingsReactions::evaluate() {
  const bool limitChanged = model_.limitDates() != limitDates_;
  const bool rangeChanged = model_.rangeStart() != rangeStart_ || model_.rangeEnd() != rangeEnd_;
  // The values are recorded even when nothing reloads, so the next comparison is against what the
  // model holds now.
  limitDates_ = model_.limitDates();
  rangeStart_ = model_.rangeStart();
  rangeEnd_ = model_.rangeEnd();
  // A range moved while the switch is off asks nothing; turning the switch on later reloads
  // anyway, because limitChanged is true.
  if (limitChanged || (rangeChanged && limitDates_)) model_.loadMessages();

  QStringList signature = settingsSignature(model_);
  if (signature != signature_) {
    signature_ = std::move(signature);
    model_.schedulePreview();
  }
}

}  // namespace quorvel::app
