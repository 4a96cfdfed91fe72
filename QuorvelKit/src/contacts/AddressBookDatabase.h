// Contacts of a Mac Contacts database (AddressBook-v22.abcddb), read through a
// private copy.
#pragma once

#include <filesystem>

#include "contacts/ContactNames.h"

namespace quorvel::detail {

// Adds the contacts of the database `file` to `names`, in record order (Z_PK):
// name from ZFIRSTNAME, ZMIDDLENAME and ZLASTNAME, else ZORGANIZATION, of
// ZABCDRECORD; phone numbers ZABCDPHONENUMBER.ZFULLNUMBER and addresses
// ZABCDEMAILADDRESS.ZADDRESS (ZADDRESSNORMALIZED when that is empty) by ZOWNER,
// each in ZORDERINGINDEX order where the column exists, then by Z_PK.
// Each text is read through substr, only as far as a name can show it, and
// charged to the map's budget as it is read.
// The file is copied with its companions first and only the copy is opened,
// read-only; the copy is removed before this returns. Throws ContactsError
// when the file cannot be copied or opened, has no ZABCDRECORD table, or one
// of the three tables is a view or a virtual table or has a column computed
// when read; ContactTextOverflow past the budget. A read error part-way keeps
// the rows read until then.
void readAddressBookDatabase(const std::filesystem::path& file, ContactNameMap& names);

}  // namespace quorvel::detail
