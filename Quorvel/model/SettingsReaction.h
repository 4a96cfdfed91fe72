// What a change of the export settings asks of the model: switching the date
// range on or off reloads the messages, and so does moving a day of the range
// while it is on; any other change of a setting printed in the PDF redraws the
// preview. Every field counts as printed except the date range, which acts
// through the reload (the preview is drawn again with the messages it loads),
// and the split size and the declaration switch, which only the export
// applies; so a field added to
// ExportSettings redraws the preview without being named here.
#pragma once

#include "QuorvelKit/ExportSettings.h"

namespace quorvel::app {

// What the model does about one change of the settings: at most a reload of
// the messages (which redraws the preview when they are in) and a redraw.
struct SettingsReaction {
  bool reloadMessages = false;
  bool redrawPreview = false;

  bool operator==(const SettingsReaction&) const = default;
};

// The reaction to the settings going from `before` to `after`.
SettingsReaction reactionTo(const ExportSettings& before, const ExportSettings& after);

}  // namespace quorvel::app
