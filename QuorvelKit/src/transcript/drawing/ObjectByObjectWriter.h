// Writing a libqpdf document to a file one object at a time, each object let
// go as soon as it is written, so that a transcript of a million structure
// elements is never whole in memory, as it would be through QPDFWriter, which
// keeps every object it reads until the document goes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class QPDF;
class QPDFObjectHandle;

namespace quorvel::pdf {
class AddedObjects;
}

namespace quorvel::pdf {

// What the writing may change: the objects the caller has changed (by
// number), and those whose bytes hold one of `markers`, are read through
// libqpdf, given to `change` (dictionaries, arrays and streams) and written
// anew; every other object is copied as it is.
struct ObjectChanges {
  std::unordered_set<int> changed;
  std::vector<std::string> markers;
  std::function<void(QPDFObjectHandle&)> change;
};

// Writes `document`, read from the bytes `source` (a file cairo wrote, whose
// objects all have generation 0), to the file at `path` (made or emptied):
// its objects in the order of their numbers, which keep the numbers they
// have, then the objects `added` to it (which must have been made for
// `document` and none other, and no object made by libqpdf's own means), each
// stream's data as it is (no filter added or removed) with an end-of-line
// before "endstream", no object streams, no encryption, and a file
// identifier derived from the bytes written, so that the same document always
// gives the same file. An object that is not changed (`changes`) is copied
// from `source` byte for byte, but for that end-of-line, and never read into
// memory; each one read is replaced in `document` by a number once written.
// `document` is spent when this returns, fit only to be destroyed. Throws
// std::filesystem::filesystem_error when the file cannot be written,
// std::runtime_error (libqpdf's QPDFExc) when an object cannot be read, and
// what `change` throws; a file left behind by a throw is incomplete.
void writeObjectByObject(QPDF& document, std::string_view source, const std::filesystem::path& path,
                         const AddedObjects& added, const ObjectChanges& changes);

}  // namespace quorvel::pdf
