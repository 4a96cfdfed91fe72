#include "transcript/drawing/ObjectByObjectWriter.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "support/Sha256.h"
#include "transcript/drawing/NewObjects.h"
#include "transcript/drawing/PdfFileOutput.h"
#include "transcript/drawing/QpdfDocuments.h"

namespace quorvel::pdf {

namespace {

// The file being written, with where it has got to and the digest of
// everything written so far.
class CountedOutput {
 public:
  explicit CountedOutput(const std::filesystem::path& path) : file_(path) {}

  void write(std::string_view bytes) {
    file_.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (!identified_) digest_.add(bytes);
    offset_ += bytes.size();
  }
  std::size_t offset() const { return offset_; }
  // The first 16 bytes of the digest of everything written so far, in
  // hexadecimal; what is written afterwards is not in it.
  std::string identifier() {
    identified_ = true;
    return digest_.finishHex().substr(0, 32);
  }
  void close() { file_.close(); }

 private:
  PdfFileOutput file_;
  detail::Sha256 digest_;
  std::size_t offset_ = 0;
  bool identified_ = false;
};

// Spelled out: the fuzzing build compiles the files that use libqpdf as
// C++17, which has neither starts_with nor ends_with.
bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }
bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void writeStream(CountedOutput& out, QPDFObjectHandle dictionary, std::string_view data) {
  dictionary = dictionary.shallowCopy();
  dictionary.replaceKey("/Length", QPDFObjectHandle::newInteger(static_cast<long long>(data.size())));
  out.write(dictionary.unparse());
  out.write("\nstream\n");
  out.write(data);
  // Archives want "endstream" on a line of its own whatever the data ends with.
  out.write("\nendstream");
}

// Where each object of the source file lies, from its number to the next
// object or the cross-reference table; empty for one the table does not place
// in the file itself (compressed, or free). Read from the file's one
// cross-reference table when it is the plain kind cairo writes, from
// libqpdf's reading of it otherwise: a copy of that is a map of the whole.
class SourceObjects {
 public:
  SourceObjects(QPDF& document, std::string_view file, int count)
      : file_(file), offsets_(static_cast<std::size_t>(count) + 1, kNone) {
    const std::size_t table = tableOffset();
    if (!readPlainTable(table)) {
      for (const auto& [objGen, entry] : document.getXRefTable()) {
        if (entry.getType() == 1 && objGen.getGen() == 0 && objGen.getObj() <= count && entry.getOffset() >= 0)
          offsets_[static_cast<std::size_t>(objGen.getObj())] = static_cast<std::size_t>(entry.getOffset());
      }
    }
    for (const std::size_t offset : offsets_) {
      if (offset != kNone) sorted_.push_back(offset);
    }
    sorted_.push_back(table);
    std::sort(sorted_.begin(), sorted_.end());
  }

  // The bytes of object `number`, "N 0 obj" to "endobj" and the blanks
  // after; empty when they are not plainly there.
  std::string_view bytesOf(int number) const {
    const std::size_t offset = offsets_[static_cast<std::size_t>(number)];
    if (offset == kNone || offset >= file_.size()) return {};
    const std::size_t end = *std::upper_bound(sorted_.begin(), sorted_.end(), offset);
    const std::string_view span = file_.substr(offset, std::min(end, file_.size()) - offset);
    const std::string opening = std::to_string(number) + " 0 obj";
    return startsWith(span, opening) ? span : std::string_view();
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Where the cross-reference table begins, as the file's last "startxref"
  // gives it; the file's length when it gives none.
  std::size_t tableOffset() const {
    const std::size_t at = file_.rfind("startxref");
    if (at == std::string_view::npos) return file_.size();
    std::size_t offset = 0;
    const char* first = file_.data() + at + 9;
    const char* last = file_.data() + file_.size();
    while (first < last && std::isspace(static_cast<unsigned char>(*first))) ++first;
    const auto [end, error] = std::from_chars(first, last, offset);
    return error == std::errc() && offset <= file_.size() ? offset : file_.size();
  }

  // "xref", one section "0 N", then N entries of 20 bytes, each
  // "oooooooooo ggggg n" and an end of line; false for anything else.
  bool readPlainTable(std::size_t table) {
    std::string_view rest = file_.substr(std::min(table, file_.size()));
    if (!startsWith(rest, "xref")) return false;
    rest.remove_prefix(4);
    const auto skipBlanks = [&rest] {
      while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
    };
    const auto number = [&rest](std::size_t& value) {
      const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
      if (error != std::errc()) return false;
      rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
      return true;
    };
    std::size_t first = 0, entries = 0;
    skipBlanks();
    if (!number(first) || first != 0) return false;
    skipBlanks();
    if (!number(entries)) return false;
    skipBlanks();
    if (rest.size() < entries * 20) return false;
    for (std::size_t i = 0; i < entries; ++i) {
      const std::string_view entry = rest.substr(i * 20, 20);
      std::size_t offset = 0;
      if (std::from_chars(entry.data(), entry.data() + 10, offset).ec != std::errc()) return false;
      if (entry[17] == 'n' && i < offsets_.size() && entry.substr(11, 5) == "00000") offsets_[i] = offset;
    }
    return true;
  }

  std::string_view file_;
  std::vector<std::size_t> offsets_;  // by number
  std::vector<std::size_t> sorted_;   // every object's, and the table's
};

// Copies an object's bytes as they are, but for an end-of-line put before
// "endstream" where the data runs straight into it. False, writing nothing,
// when the bytes do not end in "endobj" as expected.
bool copyObject(CountedOutput& out, std::string_view bytes) {
  const auto trimmed = [](std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
  };
  std::string_view body = trimmed(bytes);
  if (!endsWith(body, "endobj")) return false;
  body = trimmed(body.substr(0, body.size() - 6));
  if (endsWith(body, "endstream")) {
    const std::string_view data = body.substr(0, body.size() - 9);
    if (!data.empty() && data.back() != '\n' && data.back() != '\r') {
      out.write(data);
      out.write("\nendstream\nendobj\n");
      return true;
    }
  }
  out.write(bytes);
  return true;
}

bool mayChange(std::string_view bytes, const std::vector<std::string>& markers) {
  return std::any_of(markers.begin(), markers.end(),
                     [bytes](const std::string& marker) { return bytes.find(marker) != std::string_view::npos; });
}

}  // namespace

void writeObjectByObject(QPDF& document, std::string_view source, const std::filesystem::path& path,
                         const AddedObjects& added, const ObjectChanges& changes) {
  QPDFObjectHandle trailer = document.getTrailer();
  QPDFObjectHandle root = trailer.getKey("/Root");
  QPDFObjectHandle info = trailer.getKey("/Info");
  const int own = added.firstNumber() - 1;
  const int count = own + static_cast<int>(added.added().size());
  const SourceObjects objects(document, source, own);

  CountedOutput out(path);
  // The comment of bytes above 127 tells transfer programs the file is binary.
  out.write("%PDF-" + document.getPDFVersion() + "\n%\xBF\xF7\xA2\xFE\n");
  std::vector<std::size_t> offsets(static_cast<std::size_t>(count) + 1, 0);
  for (int number = 1; number <= own; ++number) {
    offsets[static_cast<std::size_t>(number)] = out.offset();
    const std::string_view bytes = objects.bytesOf(number);
    if (!bytes.empty() && changes.changed.count(number) == 0 && !mayChange(bytes, changes.markers) &&
        copyObject(out, bytes))
      continue;
    QPDFObjectHandle object = document.getObjectByID(number, 0);
    out.write(std::to_string(number) + " 0 obj\n");
    const bool container = object.isDictionary() || object.isArray() || object.isStream();
    if (container && changes.change) changes.change(object);
    if (object.isStream()) {
      const std::shared_ptr<Buffer> data = object.getRawStreamData();
      writeStream(out, object.getDict(), bytesOf(*data));
    } else {
      out.write(object.unparseResolved());
    }
    out.write("\nendobj\n");
    // Let go of as a number, not as null: a dictionary leaves out a key whose
    // value is null, also when it refers to it. Stream lengths, written after
    // their streams, are numbers already and are kept, as the streams that
    // refer to them may not have been read yet.
    if (container) document.replaceObject(number, 0, QPDFObjectHandle::newInteger(0));
  }
  int number = own;
  for (const AddedObjects::Added& object : added.added()) {
    offsets[static_cast<std::size_t>(++number)] = out.offset();
    out.write(std::to_string(number) + " 0 obj\n");
    if (object.isStream) {
      writeStream(out, object.object, object.data);
    } else {
      QPDFObjectHandle direct = object.object;
      out.write(direct.unparse());
    }
    out.write("\nendobj\n");
  }

  const std::size_t table = out.offset();
  // Written a few thousand entries at a time: a table of half a million
  // objects is some 10 MB.
  std::string xref = "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (int number = 1; number <= count; ++number) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[static_cast<std::size_t>(number)]);
    xref += entry;
    if (xref.size() >= 64 * 1024) {
      out.write(xref);
      xref.clear();
    }
  }
  out.write(xref);
  std::string end = "trailer << /Size " + std::to_string(count + 1) + " /Root " + root.unparse();
  if (info.isIndirect()) end += " /Info " + info.unparse();
  const std::string id = out.identifier();
  end += " /ID [<" + id + "><" + id + ">] >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  out.write(end);
  out.close();
}

}  // namespace quorvel::pdf
