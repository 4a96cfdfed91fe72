// A dialog of ours around Qt's own file dialog, so that a line of explanation
// can sit above the file list (the desktop's native dialogs have no place for
// one). Used for the Messages folder, the export destination and the contacts
// file.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

class QFileDialog;
class QLabel;

namespace quorvel::app {

class FileChooserDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Kind { folder, file };

  FileChooserDialog(Kind kind, QWidget* parent = nullptr);

  void setMessage(const QString& message);
  void setConfirmLabel(const QString& label);
  void setStartDirectory(const QString& directory);
  // Selects the item of this name in the start directory when it is there.
  void preselect(const QString& name);
  void setCanCreateFolders(bool canCreate);
  void setNameFilters(const QStringList& filters);

  // Runs the dialog modally: the chosen path, or nothing when cancelled.
  std::optional<QString> choose();

  QFileDialog* fileDialog() const { return files_; }

 private:
  QLabel* message_;
  QFileDialog* files_;
};

}  // namespace quorvel::app
