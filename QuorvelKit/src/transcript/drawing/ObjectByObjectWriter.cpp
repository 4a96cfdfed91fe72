#include "transcript/drawing/ObjectByObjectWriter.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdio>
#include <string_view>
#include <vector>

#include "support/Sha256.h"
#include "transcript/drawing/NewObjects.h"
#include "transcript/drawing/PdfFileOutput.h"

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

std::string_view bytesOf(const Buffer& buffer) {
  return {reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getSize()};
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

}  // namespace

void writeObjectByObject(QPDF& document, const std::filesystem::path& path, const AddedObjects& added,
                         const std::function<void(QPDFObjectHandle&)>& beforeWriting) {
  QPDFObjectHandle trailer = document.getTrailer();
  QPDFObjectHandle root = trailer.getKey("/Root");
  QPDFObjectHandle info = trailer.getKey("/Info");
  const int own = added.firstNumber() - 1;
  const int count = own + static_cast<int>(added.added().size());

  CountedOutput out(path);
  // The comment of bytes above 127 tells transfer programs the file is binary.
  out.write("%PDF-" + document.getPDFVersion() + "\n%\xBF\xF7\xA2\xFE\n");
  std::vector<std::size_t> offsets(static_cast<std::size_t>(count) + 1, 0);
  for (int number = 1; number <= own; ++number) {
    QPDFObjectHandle object = document.getObjectByID(number, 0);
    offsets[static_cast<std::size_t>(number)] = out.offset();
    out.write(std::to_string(number) + " 0 obj\n");
    const bool container = object.isDictionary() || object.isArray() || object.isStream();
    if (container && beforeWriting) beforeWriting(object);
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
  std::string xref = "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (int number = 1; number <= count; ++number) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[static_cast<std::size_t>(number)]);
    xref += entry;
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
