// Where "Quorvel Help" leads: the address set when the application was built,
// or, when none was set, the user guide installed beside the application
// (<prefix>/share/quorvel/help/index.html, found from the executable's folder
// so that an installed copy and a build tree both find theirs).
#pragma once

#include <QUrl>

namespace quorvel::app {

QUrl helpPageURL();

}  // namespace quorvel::app
