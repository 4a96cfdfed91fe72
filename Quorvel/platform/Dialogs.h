// The questions the application asks the person at the keyboard: which folder
// to read, where to export, which contacts file to use. The model asks through
// this interface only; the window supplies dialogs made of widgets and tests
// supply canned answers, so nothing in the model or its tests opens a window.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel::app {

// How a folder dialog is set up.
struct FolderDialogRequest {
  QString title;
  // A line shown above the file list; empty for none.
  QString message;
  QString confirmLabel;
  QString startDirectory;
  // The item selected when the dialog opens; empty for none.
  QString preselectedName;
  bool canCreateFolders = false;
};

// How the contacts file dialog is set up.
struct FileDialogRequest {
  QString title;
  QString confirmLabel;
  QString startDirectory;
  // Name filters in Qt's form, e.g. "vCard files (*.vcf)".
  QStringList nameFilters;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows an application-modal folder dialog and returns the absolute path of
  // the chosen directory, or nothing when the person cancels.
  virtual std::optional<QString> chooseFolder(const FolderDialogRequest& request) = 0;
  // Shows an application-modal file dialog and returns the chosen path, or
  // nothing when the person cancels.
  virtual std::optional<QString> chooseFile(const FileDialogRequest& request) = 0;
};

// Shows a written file to the person: the desktop's file manager with the file
// selected. Never fails visibly.
class FileManager {
 public:
  virtual ~FileManager() = default;
  virtual void reveal(const QString& file) = 0;
};

}  // namespace quorvel::app
