// Shows a file in the desktop's file manager: the freedesktop FileManager1
// "ShowItems" call over the session bus, with the file selected; failing that,
// the file's folder opened with the desktop's handler for folders. Neither
// failing is an error the person needs to see.
#pragma once

#include "platform/Dialogs.h"

namespace quorvel::app {

class DesktopFileManager : public FileManager {
 public:
  void reveal(const QString& file) override;
};

}  // namespace quorvel::app
