// Contact names from an address book the person points the application at:
// a vCard file, a copy of a Mac's Contacts database, or the copied AddressBook
// folder holding it. There is no system address book to ask on this system, so
// "granting access" means choosing that file once; its path is kept in the
// settings under "contactsSource".
//
// The permission state is read from the settings and the file system each time
// it is asked (never by parsing the file). Names are read off the interface
// thread (runInBackground); results come back on the interface thread, and
// are dropped when the `context` object given is gone.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/Dialogs.h"

namespace quorvel::app::ContactsService {

using NameMap = std::map<std::string, std::string>;

inline constexpr const char* kSourceKey = "contactsSource";

enum class Authorization {
  notDetermined,  // no contacts file chosen yet
  authorized,     // the chosen file exists and is readable
  denied,         // a file was chosen but is gone or unreadable
};

Authorization authorizationStatus();

// The stored contacts file, if any.
std::optional<QString> storedSource();

// What came of asking for a contacts file: its names when it was read; else,
// when a file was chosen, the readable reason it could not be (both absent
// when the dialog was cancelled).
struct Choice {
  std::optional<NameMap> names;
  QString error;
};

// Asks for the contacts file and reads it once, away from the interface
// thread: when it reads, stores it and hands over its names; a cancelled
// dialog (at once) or an unreadable file stores nothing, and the latter hands
// over why it could not be read.
void requestAccess(Dialogs& dialogs, QObject* context, std::function<void(Choice choice)> done);

// The names of the stored file; an empty map at once when not authorized, the
// names gathered so far when reading fails part-way, and an empty map when the
// file cannot be read at all (it stays stored: it may be readable again later).
void loadNames(QObject* context, std::function<void(NameMap names)> done);

// Forgets the stored file; the state becomes not determined.
void forget();

// The source to read for a chosen path: the AddressBook folder when the file
// chosen is the top-level database of a copied AddressBook folder (so that its
// Sources databases are read too), else the path itself.
QString sourceFor(const QString& chosen);

}  // namespace quorvel::app::ContactsService
