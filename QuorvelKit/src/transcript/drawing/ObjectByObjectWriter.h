// Writing a libqpdf document to a file one object at a time, each object let
// go as soon as it is written, so that a transcript of a million structure
// elements is never whole in memory, as it would be through QPDFWriter, which
// keeps every object it reads until the document goes.
#pragma once

#include <filesystem>
#include <functional>

class QPDF;
class QPDFObjectHandle;

namespace quorvel::pdf {
class AddedObjects;
}

namespace quorvel::pdf {

// Writes `document`, read from a file, to the file at `path` (made or
// emptied): its objects in the order of their numbers, which keep the numbers
// they have, then the objects `added` to it (which must have been made for
// `document` and none other, and no object made by libqpdf's own means), each stream's data as it is (no filter added
// or removed) followed by a newline before "endstream", no object streams, no encryption, and a file identifier derived
// from the bytes written, so that the same document always gives the same file. `beforeWriting`, when set, is given
// each object (a dictionary, array or stream) just before it is written and may change it (keys, stream data through
// replaceStreamData). Each dictionary, array and stream is then replaced in `document` by a number: `document` is spent
// when this returns, fit only to be destroyed. Every object must have generation 0, as a file cairo wrote does. Throws
// std::filesystem::filesystem_error when the file cannot be written,
// std::runtime_error (libqpdf's QPDFExc) when an object cannot be read, and
// what `beforeWriting` throws; a file left behind by a throw is incomplete.
void writeObjectByObject(QPDF& document, const std::filesystem::path& path, const AddedObjects& added,
                         const std::function<void(QPDFObjectHandle&)>& beforeWriting = {});

}  // namespace quorvel::pdf
