#include "model/SettingsReaction.h"

namespace quorvel::app {

namespace {

// The settings without the fields that do not redraw the preview by themselves.
ExportSettings printedPart(ExportSettings settings) {
  settings.limitDates = false;
  settings.rangeStart = 0;
  settings.rangeEnd = 0;
  settings.maxPDFBytes.reset();
  settings.writeDeclaration = true;
  settings.writeRSMF = false;
  return settings;
}

}  // namespace

SettingsReaction reactionTo(const ExportSettings& before, const ExportSettings& after) {
  const bool rangeMoved = before.rangeStart != after.rangeStart || before.rangeEnd != after.rangeEnd;
  return SettingsReaction{
      .reloadMessages = before.limitDates != after.limitDates || (after.limitDates && rangeMoved),
      .redrawPreview = printedPart(before) != printedPart(after),
  };
}

}  // namespace quorvel::app
