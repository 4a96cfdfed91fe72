// The application's settings store: organization and application "Quorvel".
// Only the saved Messages folder and the chosen contacts file are kept there.
#pragma once

#include <QSettings>
#include <QString>
#include <optional>

namespace quorvel::app {

// The settings, kept in the one file of organization and application
// "Quorvel" where QSettings keeps a user's settings (QSettings::setPath moves
// it). That file is opened only when it is a regular file or does not exist
// yet: one of another kind (a named pipe, whose opening would wait for a
// writer forever; a folder; a device) is left alone, and the settings start
// from their defaults in a file of this run's own that is not kept.
QSettings applicationSettings();

// Why the settings file is left alone, in a sentence for the status bar;
// absent when it is used.
std::optional<QString> settingsFileProblem();

}  // namespace quorvel::app
