/*
 * Round-trips the text through std::string so that the shared DirectionControls helper can wrap it
 * as an isolate.
 */
#include "views/shared/IsolatedText.h"

#include "QuorvelKit/DirectionControls.h"

namespace quorvel::app {

QString isolated(const QString& text) {
  return QString::fromStdString(DirectionControls::isolated(text.toStdString()));
}

}  // namespace quorvel::app
