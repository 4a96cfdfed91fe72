/*
 * Answers the Dialogs requests with FileChooserDialog. Each call builds a fresh modal dialog over
 * window_ and returns the chosen absolute path, or nothing on cancel. If the window has been
 * destroyed, the QPointer is null and the dialog opens without a parent.
 */
#include "views/shared/WidgetDialogs.h"

#include "views/shared/FileChooserDialog.h"

namespace quorvel::app {

std::optional<QString> WidgetDialogs::chooseFolder(const FolderDialogRequest& request) {
  FileChooserDialog dialog(FileChooserDialog::Kind::folder, window_);
  dialog.setWindowTitle(request.title);
  dialog.setMessage(request.message);
  dialog.setConfirmLabel(request.confirmLabel);
  dialog.setCanCreateFolders(request.canCreateFolders);
  // The start directory is set before preselect, which looks the name up in the directory the file
  // dialog shows.
  dialog.setStartDirectory(request.startDirectory);
  dialog.preselect(request.preselectedName);
  return dialog.choose();
}

// File requests carry no message, so the explanation label stays hidden and the file list fills
// the dialog.
std::optional<QString> WidgetDialogs::chooseFile(const FileDialogRequest& request) {
  FileChooserDialog dialog(FileChooserDialog::Kind::file, window_);
  dialog.setWindowTitle(request.title);
  dialog.setConfirmLabel(request.confirmLabel);
  dialog.setNameFilters(request.nameFilters);
  dialog.setStartDirectory(request.startDirectory);
  return dialog.choose();
}

}  // namespace quorvel::app
