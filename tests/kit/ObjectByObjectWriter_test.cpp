// Writing a PDF one object at a time: what is written reads back whole and
// clean, with the changes made on the way and the objects added after the
// document's own; the same document always gives the same bytes; objects
// not changed keep their bytes; and each object read is let go once written.
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TempDir.h"
#include "transcript/drawing/NewObjects.h"
#include "transcript/drawing/ObjectByObjectWriter.h"

namespace quorvel::pdf {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Each test gets a fresh temporary folder holding source.pdf, written in SetUp. write() rereads
// that file each time, so repeated calls start from identical bytes.
class ObjectByObjectWriterTest : public ::testing::Test {
 protected:
  // A document of three pages, each drawing a line of its own, written by
  // libqpdf as a file of numbered objects, as cairo writes one.
  void SetUp() override {
    QPDF made;
    made.emptyPDF();
    QPDFPageDocumentHelper pages(made);
    for (int i = 0; i < 3; ++i) {
      QPDFObjectHandle page = made.makeIndirectObject(
          QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>"));
      // Each page draws a different line, ending at x = 0, 100 and 200, so the content check in
      // the first test can tell the pages apart and confirm their order.
      page.replaceKey("/Contents", QPDFObjectHandle::newStream(&made, "0 0 m " + std::to_string(100 * i) + " 100 l S"));
      pages.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(made, source.c_str());
    // With object streams off, every object stands as its own numbered obj ... endobj block in the
    // file, which is the layout the object-by-object writer is given.
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
  }

  // Writes `source` to `path`, its pages turned and a metadata stream added
  // to its catalog.
  void write(const fs::path& path, const std::function<void(QPDFObjectHandle&)>& extra = {}) {
    const std::string bytes = readFile(source);
    QPDF document;
    // The same bytes go both to the parser and to writeObjectByObject, whose unchanged objects are
    // copied from them, as the hand-built copy test shows.
    document.processMemoryFile("source", bytes.data(), bytes.size());
    // The metadata stream is made through AddedObjects rather than as a page change. The first
    // test checks that it arrives as exactly one object beyond the source's /Size.
    AddedObjects added(document);
    QPDFObjectHandle root = document.getRoot();
    root.replaceKey("/Metadata",
                    added.stream(QPDFObjectHandle::parse("<< /Type /Metadata /Subtype /XML >>"), "<x:xmpmeta/>"));
    ObjectChanges changes;
    // Only the catalog is listed by number, because its /Metadata key was replaced above. Pages
    // are not listed; the /Page marker is what brings them to the callback, as the rotated pages
    // in the first test show.
    changes.changed = {root.getObjectID()};
    changes.markers = {"/Page"};
    // Rotates only dictionaries whose /Type is exactly /Page, so the /Pages node is left alone,
    // and then runs the test's extra change, if one was given.
    changes.change = [&](QPDFObjectHandle& object) {
      if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page"))
        object.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
      if (extra) extra(object);
    };
    writeObjectByObject(document, bytes, path, added, changes);
  }

  testing::TempDir dir;
  fs::path source = dir / "source.pdf";
};

TEST_F(ObjectByObjectWriterTest, ReadsBackWholeWithItsChangesAndAddedObjects) {
  const fs::path written = dir / "written.pdf";
  write(written);

  QPDF document;
  document.processFile(written.c_str());
  // Reparsing must raise no warnings; qpdf warns when it has to recover from a damaged
  // cross-reference table or stream.
  EXPECT_FALSE(document.anyWarnings());
  const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
  ASSERT_EQ(pages.size(), 3u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    QPDFPageObjectHelper page = pages[i];
    EXPECT_EQ(page.getObjectHandle().getKey("/Rotate").getIntValue(), 90);
    const std::shared_ptr<Buffer> content = page.getObjectHandle().getKey("/Contents").getStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content->getBuffer()), content->getSize()),
              "0 0 m " + std::to_string(100 * i) + " 100 l S");
  }
  QPDFObjectHandle metadata = document.getRoot().getKey("/Metadata");
  ASSERT_TRUE(metadata.isStream());
  const std::shared_ptr<Buffer> data = metadata.getStreamData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), "<x:xmpmeta/>");

  QPDF original;
  original.processFile(source.c_str());
  // The added metadata stream is the only new object, so /Size grows by exactly one.
  EXPECT_EQ(document.getTrailer().getKey("/Size").getIntValue(),
            original.getTrailer().getKey("/Size").getIntValue() + 1);

  const std::string bytes = readFile(written);
  // Every endstream keyword must follow a newline, so that no stream's data runs into it.
  for (std::size_t at = bytes.find("endstream"); at != std::string::npos; at = bytes.find("endstream", at + 1)) {
    EXPECT_EQ(bytes[at - 1], '\n') << "at byte " << at;
  }
}

TEST_F(ObjectByObjectWriterTest, TheSameDocumentGivesTheSameBytesAndAnIdentifierOfThem) {
  write(dir / "first.pdf");
  write(dir / "second.pdf");
  EXPECT_EQ(readFile(dir / "first.pdf"), readFile(dir / "second.pdf"));

  QPDF document;
  document.processFile((dir / "first.pdf").c_str());
  QPDFObjectHandle id = document.getTrailer().getKey("/ID");
  ASSERT_TRUE(id.isArray());
  ASSERT_EQ(id.getArrayNItems(), 2);
  EXPECT_EQ(id.getArrayItem(0).getStringValue().size(), 16u);
  // Both entries of /ID are the same 16-byte string. Together with the byte comparison above, this
  // means the identifier is also the same on every run.
  EXPECT_EQ(id.getArrayItem(0).getStringValue(), id.getArrayItem(1).getStringValue());
}

TEST_F(ObjectByObjectWriterTest, EachObjectReadIsLetGoOnceWritten) {
  const std::string bytes = readFile(source);
  QPDF document;
  document.processMemoryFile("source", bytes.data(), bytes.size());
  QPDFObjectHandle firstPage = QPDFPageDocumentHelper(document).getAllPages().front().getObjectHandle();
  ASSERT_TRUE(firstPage.isDictionary());
  const int number = firstPage.getObjectID();
  AddedObjects added(document);
  ObjectChanges changes;
  // The page is listed as changed but no callback is set, so this checks only that the object is
  // released after writing.
  changes.changed = {number};
  writeObjectByObject(document, bytes, dir / "written.pdf", added, changes);
  // Looked up again after writing, the page is no longer a dictionary. The document no longer
  // holds the object it read.
  EXPECT_FALSE(document.getObjectByID(number, 0).isDictionary());
}

// A file as cairo writes one, by hand: a stream whose data runs straight
// into "endstream", and objects whose bytes are copied as they are.
TEST(ObjectByObjectCopyTest, UnchangedObjectsKeepTheirBytesAndStreamsGainTheirLineEnd) {
  // Object 4's data ends directly in endstream with no line end. Its /Length refers to object 5,
  // whose 13 is the length of 0 0 m 9 9 l S; object 5 keeps its leading spaces.
  const std::vector<std::string> objects = {
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n",
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>\nendobj\n",
      "4 0 obj\n<< /Length 5 0 R >>\nstream\n0 0 m 9 9 l Sendstream\nendobj\n",
      "5 0 obj\n   13\nendobj\n",
  };
  // Each offset is taken before its object is appended, so each xref entry points at the start of
  // its N 0 obj line.
  std::string file = "%PDF-1.5\n";
  std::vector<std::size_t> offsets;
  for (const std::string& object : objects) {
    offsets.push_back(file.size());
    file += object;
  }
  const std::size_t table = file.size();
  // Entry 0 is the free head of the table; /Size 6 counts it together with the five objects.
  file += "xref\n0 6\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char entry[32];
    // Each entry is exactly 20 bytes: a ten-digit offset, a five-digit generation, n, and a
    // space-newline end, as the xref format requires.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    file += entry;
  }
  file += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";

  testing::TempDir dir;
  QPDF document;
  document.processMemoryFile("by hand", file.data(), file.size());
  AddedObjects added(document);
  // With empty changes nothing is edited, so every object should come out as it went in.
  writeObjectByObject(document, file, dir / "written.pdf", added, {});
  const std::string written = readFile(dir / "written.pdf");
  // Indices 0, 1, 2 and 4 are objects 1, 2, 3 and 5, which must appear byte for byte. Object 4 is
  // left out here because its stream gains a newline before endstream, which the next line checks.
  for (const std::size_t i : {0u, 1u, 2u, 4u}) EXPECT_NE(written.find(objects[i]), std::string::npos) << objects[i];
  EXPECT_NE(written.find("stream\n0 0 m 9 9 l S\nendstream\nendobj\n"), std::string::npos);

  QPDF reread;
  reread.processFile((dir / "written.pdf").c_str());
  EXPECT_FALSE(reread.anyWarnings());
  const std::shared_ptr<Buffer> content =
      QPDFPageDocumentHelper(reread).getAllPages().front().getObjectHandle().getKey("/Contents").getStreamData();
  // The stream data reads back as the same 13 bytes, so the added newline lies outside the data
  // and the indirect /Length still holds.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(content->getBuffer()), content->getSize()), "0 0 m 9 9 l S");
}

// An exception thrown by the change callback must reach the caller of write unchanged.
TEST_F(ObjectByObjectWriterTest, WhatTheChangeThrowsLeavesTheWriting) {
  EXPECT_THROW(write(dir / "written.pdf", [](QPDFObjectHandle&) { throw std::runtime_error("refused"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace quorvel::pdf
