// Text from outside (file names, folders) shown beside the interface's own
// words, so that no direction control in it can reorder them.
#pragma once

#include <QString>

namespace quorvel::app {

// `text` as a directional isolate (DirectionControls::isolated).
QString isolated(const QString& text);

}  // namespace quorvel::app
