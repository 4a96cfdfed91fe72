/*
 * Embeds a non-native QFileDialog as a plain child widget, below an optional wrapping message
 * label, inside a modal dialog of its own. The setters configure the inner file dialog before
 * choose() runs this dialog. When the inner dialog finishes, its result code closes the outer one.
 * choose() then reads the first selected path.
 */
#include "views/shared/FileChooserDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvel::app {

FileChooserDialog::FileChooserDialog(Kind kind, QWidget* parent)
    : QDialog(parent), message_(new QLabel(this)), files_(new QFileDialog(this, Qt::Widget)) {
  setObjectName(QStringLiteral("fileChooser"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 12, 0, 0);
  layout->setSpacing(6);

  message_->setObjectName(QStringLiteral("fileChooserMessage"));
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);
  message_->setContentsMargins(12, 0, 12, 0);
  message_->hide();
  layout->addWidget(message_);

  files_->setObjectName(QStringLiteral("fileChooserFiles"));
  // Clearing the window flags makes the file dialog an embedded widget in the layout rather than a
  // separate top-level window.
  files_->setWindowFlags(Qt::Widget);
  files_->setOption(QFileDialog::DontUseNativeDialog);
  files_->setSizeGripEnabled(false);
  if (kind == Kind::folder) {
    files_->setFileMode(QFileDialog::Directory);
    files_->setOption(QFileDialog::ShowDirsOnly);
  } else {
    files_->setFileMode(QFileDialog::ExistingFile);
  }
  files_->setAcceptMode(QFileDialog::AcceptOpen);
  layout->addWidget(files_);
  // Forwards the inner dialog's accept or reject code to this dialog, so the file dialog's own
  // confirm and cancel buttons are what end exec() in choose().
  connect(files_, &QFileDialog::finished, this, &QDialog::done);
  resize(780, 520);
}

void FileChooserDialog::setMessage(const QString& message) {
  message_->setText(message);
  // An empty message hides the label, so no blank gap is left above the file list.
  message_->setVisible(!message.isEmpty());
}

void FileChooserDialog::setConfirmLabel(const QString& label) { files_->setLabelText(QFileDialog::Accept, label); }

void FileChooserDialog::setStartDirectory(const QString& directory) { files_->setDirectory(directory); }

void FileChooserDialog::preselect(const QString& name) {
  // The name is resolved against the directory the file dialog currently shows, so
  // setStartDirectory has to come first; an empty or absent name leaves the selection untouched.
  if (name.isEmpty() || !QFileInfo::exists(files_->directory().filePath(name))) return;
  files_->selectFile(name);
}

// ReadOnly makes the file model read-only, which is why it is set to the inverse of canCreate.
void FileChooserDialog::setCanCreateFolders(bool canCreate) { files_->setOption(QFileDialog::ReadOnly, !canCreate); }

void FileChooserDialog::setNameFilters(const QStringList& filters) { files_->setNameFilters(filters); }

std::optional<QString> FileChooserDialog::choose() {
  if (exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = files_->selectedFiles();
  // An accepted dialog with no selection, or with an empty first path, is treated the same as a
  // cancel.
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return QFileInfo(chosen.front()).absoluteFilePath();
}

}  // namespace quorvel::app
