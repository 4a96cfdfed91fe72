// What an archive that takes PDF/A-2b asks of a transcript PDF, added in
// libqpdf after cairo has written the document.
#pragma once

#include <qpdf/QPDF.hh>

#include <string>

namespace quorvel::pdf {

class NewObjects;

// Makes `document` claim PDF/A-2b: an XMP metadata stream on the catalog whose
// title, description, creator tool, producer and dates repeat the information
// dictionary's Title, Subject, Creator, Producer, CreationDate and ModDate,
// with pdfaid:part 2 and pdfaid:conformance B; an output intent GTS_PDFA1 with
// the sRGB profile embedded; no image asking for interpolation; no
// JavaScript or embedded files. Write it with writeToMemory or writeToFile
// with `archival` true, which ends every stream's data with a newline before
// "endstream" and never encrypts. Throws std::runtime_error (libqpdf's errors) when an object cannot
// be read.
void makeArchival(QPDF& document);

// What makeArchival adds to the catalog alone, its new objects made by
// `objects`, for a document whose objects are given to removeInterpolation as
// they are written.
void claimArchival(QPDF& document, NewObjects& objects);

// Takes the request for smooth scaling off `object` when it is a picture.
void removeInterpolation(QPDFObjectHandle& object);

// The XMP date of a PDF date: "D:20240115120000Z" gives "2024-01-15T12:00:00Z",
// "D:20240115120000+05'30'" gives "2024-01-15T12:00:00+05:30"; missing parts
// are left out from the first one missing. Empty when `pdfDate` is no PDF date.
std::string xmpDate(const std::string& pdfDate);

}  // namespace quorvel::pdf
