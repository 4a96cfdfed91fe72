// The archival form of the transcript PDF (PDF/A-2b), checked clause by clause
// on qpdf's view of the whole document and of each part of a divided one, and
// with pdfbox's preflight for the rules PDF/A-1b shares with PDF/A-2b.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "AlternatingMessages.h"
#include "QuorvelKit/PDFExporter.h"
#include "QuorvelKit/PDFParts.h"
#include "ShellCommands.h"
#include "TempDir.h"
#include "TestImages.h"
#include "transcript/drawing/Archival.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::quoted;
using testing::runCommand;

// 2024-01-15 12:00:00 UTC as an instant.
constexpr Instant kJan15 = 1705320000.0 - kReferenceDateUnixOffset;

// Tests skip when this profile is absent, because the archival output is expected to embed these
// exact bytes as its output intent.
const fs::path kSrgbProfile = "/usr/share/color/icc/sRGB.icc";

// Reads in binary so stream bytes compare exactly. A file that cannot be opened yields an empty
// string rather than an error.
std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed and flushed at the end of this statement, before the path is
// returned. Returning the path lets callers save and use a file in one expression.
fs::path save(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file;
}

// The objects of the file as qpdf's JSON gives them, keyed "obj:N 0 R", and
// its trailer under "trailer".
json objects(const fs::path& file) {
  // Index 1 of the "qpdf" array is the object map the tests look up.
  return json::parse(runCommand("qpdf --json --json-key=qpdf " + quoted(file)))["qpdf"][1];
}

// A reference is qpdf's string form, for example "5 0 R". Non-stream objects keep their contents
// under "value".
json valueOf(const json& objects, const std::string& reference) { return objects["obj:" + reference]["value"]; }

std::string streamData(const fs::path& file, const std::string& reference) {
  // Only the object number is passed to qpdf, so "12 0 R" becomes "12" and the generation is
  // ignored.
  const std::string number = reference.substr(0, reference.find(' '));
  // Filtered data is the decoded stream, so it can be compared with the raw profile file or read
  // as XMP text.
  return runCommand("qpdf --show-object=" + number + " --filtered-stream-data " + quoted(file));
}

// The text of an element of the XMP packet, as written (no entities used).
std::string xmpValue(const std::string& packet, const std::string& element) {
  // The optional group skips the language-alternative wrapper that title-like elements use. For
  // "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Chat</rdf:li>" the capture is "Chat".
  const std::regex pattern("<" + element + ">(?:<rdf:Alt><rdf:li xml:lang=\"x-default\">)?([^<]*)<");
  std::smatch match;
  // A missing element yields a marker naming it, so a failed comparison shows which element was
  // absent.
  return std::regex_search(packet, match, pattern) ? match[1].str() : "<missing " + element + ">";
}

class ArchivalPDFTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips before any pictures are written, so no fixture work is wasted.
    if (!testing::haveTools("qpdf") || !fs::exists(kSrgbProfile)) GTEST_SKIP() << "qpdf or the sRGB profile is missing";
    // Photos (which cairo asks to interpolate), emoji pictures and text over
    // several pages, so that the document divides into parts.
    for (int i = 0; i < 12; ++i) {
      // Each of the twelve messages gets its own 300×240 JPEG, one hour apart. The text mixes
      // emoji with characters that need escaping.
      const fs::path photo = pictures / ("photo" + std::to_string(i) + ".jpg");
      testing::writeImage(photo, 300, 240, "jpeg");
      Message withPhoto =
          testing::alternatingMessage(i + 1, kJan15 + i * 3600.0, "Photo " + std::to_string(i + 1) + " 🎉 & <done>");
      // Attachment ids start at 100, so they never coincide with the message numbers 1 to 12.
      withPhoto.attachments = {Attachment{100 + i, photo, photo.filename().string(), "image/jpeg", "public.jpeg", 1}};
      messages.push_back(std::move(withPhoto));
    }
  }

  // Only archivalPDF differs between calls, which is what lets the tests compare archival and
  // plain output directly.
  PDFExporter exporter(bool archival) const {
    ExportOptions options;
    options.timeZone = "America/New_York";
    options.archivalPDF = archival;
    PDFExporter made(testing::withAlice(), messages, options,
                     SourceInfo(kJan15, std::string(64, 'a'), kJan15, "Examiner's computer", "tester"));
    // A fixed clock makes the creation date deterministic: 31 × 86400 seconds after kJan15, which
    // is the value checked in the first test.
    made.clock = [] { return kJan15 + 86400 * 31; };
    return made;
  }

  testing::TempDir pictures;
  testing::TempDir dir;
  std::vector<Message> messages;
};

TEST_F(ArchivalPDFTest, TheWholeDocumentAndEachPartKeepEveryClause) {
  const PDFExporter made = exporter(true);
  const ExportResult whole = made.render();
  ASSERT_FALSE(whole.pdf.empty());
  std::vector<fs::path> files = {save(dir / "whole.pdf", whole.pdf)};
  // The size limit is half the whole PDF, so the split must give at least two parts.
  const auto parts = PDFParts::split(whole, made.options, static_cast<std::int64_t>(whole.pdf.size()) / 2);
  ASSERT_GE(parts.size(), 2u);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    files.push_back(save(dir / ("part" + std::to_string(k + 1) + ".pdf"), parts[k].pdf));
  }
  const std::string profile = readAll(kSrgbProfile);

  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string bytes = readAll(file);
    // A line end before every "endstream".
    std::size_t streams = 0;
    // Searching resumes at at + 1, so every occurrence is counted. The assertion on the next line
    // keeps bytes[at - 1] inside the string.
    for (std::size_t at = bytes.find("endstream"); at != std::string::npos; at = bytes.find("endstream", at + 1)) {
      ++streams;
      ASSERT_GT(at, 0u);
      EXPECT_TRUE(bytes[at - 1] == '\n' || bytes[at - 1] == '\r') << "at byte " << at;
    }
    EXPECT_GT(streams, 0u);

    const json all = objects(file);
    const json trailer = all["trailer"]["value"];
    EXPECT_FALSE(trailer.contains("/Encrypt"));
    const json info = valueOf(all, trailer["/Info"]);
    const json root = valueOf(all, trailer["/Root"]);
    EXPECT_FALSE(root.contains("/OpenAction"));
    EXPECT_EQ(root["/PageMode"], "/UseOutlines");
    EXPECT_EQ(root["/Lang"], "u:en-US");
    EXPECT_EQ(root["/ViewerPreferences"]["/DisplayDocTitle"], true);
    if (root.contains("/Names")) {
      // qpdf shows an indirect object as a reference string and a direct one inline, so both forms
      // are accepted. The output intents below get the same handling.
      const json names = root["/Names"].is_string() ? valueOf(all, root["/Names"]) : root["/Names"];
      EXPECT_FALSE(names.contains("/JavaScript"));
      EXPECT_FALSE(names.contains("/EmbeddedFiles"));
    }

    // The metadata repeats the information dictionary and claims PDF/A-2b.
    ASSERT_TRUE(root.contains("/Metadata"));
    // A stream's dictionary lives under "stream" rather than "value".
    const json metadata = all["obj:" + root["/Metadata"].get<std::string>()]["stream"]["dict"];
    EXPECT_EQ(metadata["/Type"], "/Metadata");
    EXPECT_EQ(metadata["/Subtype"], "/XML");
    // An unfiltered packet stays readable as plain text inside the file.
    EXPECT_FALSE(metadata.contains("/Filter"));
    const std::string packet = streamData(file, root["/Metadata"]);
    // qpdf prefixes strings it shows as Unicode text with "u:", so two characters are dropped
    // before comparing.
    const auto text = [&info](const char* key) { return info[key].get<std::string>().substr(2); };  // after "u:"
    EXPECT_EQ(xmpValue(packet, "dc:title"), text("/Title"));
    EXPECT_EQ(xmpValue(packet, "dc:description"), text("/Subject"));
    EXPECT_EQ(xmpValue(packet, "xmp:CreatorTool"), text("/Creator"));
    EXPECT_EQ(xmpValue(packet, "pdf:Producer"), text("/Producer"));
    EXPECT_EQ(text("/CreationDate"), "D:20240215120000Z");
    EXPECT_EQ(xmpValue(packet, "xmp:CreateDate"), "2024-02-15T12:00:00Z");
    EXPECT_EQ(xmpValue(packet, "pdfaid:part"), "2");
    EXPECT_EQ(xmpValue(packet, "pdfaid:conformance"), "B");
    // rfind with position 0 can only match at offset 0, so this checks that the header opens the
    // packet.
    EXPECT_EQ(packet.rfind("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>", 0), 0u);

    // One output intent, GTS_PDFA1, with the sRGB profile itself.
    ASSERT_TRUE(root.contains("/OutputIntents"));
    const json intents =
        root["/OutputIntents"].is_string() ? valueOf(all, root["/OutputIntents"]) : root["/OutputIntents"];
    ASSERT_EQ(intents.size(), 1u);
    const json intent = intents[0].is_string() ? valueOf(all, intents[0]) : intents[0];
    EXPECT_EQ(intent["/S"], "/GTS_PDFA1");
    const std::string profileReference = intent["/DestOutputProfile"];
    // Three components match an RGB profile.
    EXPECT_EQ(all["obj:" + profileReference]["stream"]["dict"]["/N"], 3);
    // Comparing with == inside EXPECT_TRUE keeps gtest from printing the whole binary profile on
    // failure.
    EXPECT_TRUE(streamData(file, profileReference) == profile);

    // No picture asks for interpolation, and the photos are there.
    int images = 0;
    // The trailer and non-stream objects are skipped by the check on "stream".
    for (const auto& [key, object] : all.items()) {
      if (!object.contains("stream")) continue;
      const json dictionary = object["stream"]["dict"];
      if (dictionary.value("/Subtype", "") == "/Image") ++images;
      // A missing /Interpolate counts as false; only an explicit true fails.
      EXPECT_NE(dictionary.value("/Interpolate", false), true) << key;
    }
    EXPECT_GT(images, 0);
  }
}

TEST_F(ArchivalPDFTest, TheChoiceChangesNothingThatIsDrawn) {
  const fs::path archival = save(dir / "archival.pdf", exporter(true).render().pdf);
  const fs::path plain = save(dir / "plain.pdf", exporter(false).render().pdf);
  const json archivalObjects = objects(archival);
  const json plainObjects = objects(plain);
  const json plainRoot = valueOf(plainObjects, plainObjects["trailer"]["value"]["/Root"]);
  EXPECT_FALSE(plainRoot.contains("/Metadata"));
  EXPECT_FALSE(plainRoot.contains("/OutputIntents"));

  // A page may have several content streams, so they are concatenated per page before comparing.
  const auto contents = [](const fs::path& file) {
    std::vector<std::string> streams;
    const json pages = json::parse(runCommand("qpdf --json --json-key=pages " + quoted(file)))["pages"];
    for (const json& page : pages) {
      std::string content;
      for (const json& reference : page["contents"]) content += streamData(file, reference);
      streams.push_back(content);
    }
    return streams;
  };
  const std::vector<std::string> drawn = contents(archival);
  ASSERT_GE(drawn.size(), 2u);
  // Identical page content shows the archival choice changes only document-level objects, not what
  // is drawn.
  EXPECT_EQ(drawn, contents(plain));
  // The "-" argument makes pdftotext write to standard output, so the extracted text can be
  // compared directly.
  EXPECT_EQ(runCommand("pdftotext " + quoted(archival) + " -"), runCommand("pdftotext " + quoted(plain) + " -"));
}

// The codes of the findings pdfbox's PDF/A-1b preflight reports for the file.
std::set<std::string> preflightFindings(const fs::path& file) {
  const std::string java = "/usr/share/java/";
  std::string classPath;
  // The jars are joined with ':' into one class path under the shared java directory.
  for (const char* jar :
       {"preflight", "pdfbox2", "fontbox2", "xmpbox", "commons-logging", "javax.activation", "jaxb-api"}) {
    classPath += (classPath.empty() ? "" : ":") + java + jar + ".jar";
  }
  const std::string report =
      runCommand("java -cp " + classPath + " org.apache.pdfbox.preflight.Validator_A1b " + quoted(file),
                 testing::ErrorOutput::merged);
  std::set<std::string> codes;
  std::istringstream lines(report);
  std::string line;
  // A finding line starts with a dotted code such as "7.11.2 : ", and at least one dot is
  // required.
  const std::regex finding(R"(^(\d+(?:\.\d+)+) : )");
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_search(line, match, finding)) codes.insert(match[1]);
  }
  // A report that neither declares the file valid nor lists any code is kept whole as a finding.
  // That way unexpected output fails the test visibly instead of passing as empty.
  if (report.find("is a valid PDF/A-1b file") == std::string::npos && codes.empty())
    codes.insert("no report: " + report);
  return codes;
}

TEST_F(ArchivalPDFTest, PreflightFindsOnlyWhatPDFA1AloneForbids) {
  if (!testing::haveTools("java") || !fs::exists("/usr/share/java/preflight.jar")) {
    GTEST_SKIP() << "pdfbox's preflight is not installed";
  }
  // What PDF/A-2 allows and PDF/A-1 does not: transparency groups and soft
  // masks (2.2.1, 2.2.2), font subsets without CharSet or CIDSet (3.1.4,
  // 3.1.11), and the part number itself (7.11.2).
  const std::set<std::string> firstPartOnly = {"2.2.1", "2.2.2", "3.1.4", "3.1.11", "7.11.2"};
  const PDFExporter made = exporter(true);
  const ExportResult whole = made.render();
  const auto parts = PDFParts::split(whole, made.options, static_cast<std::int64_t>(whole.pdf.size()) / 2);
  ASSERT_GE(parts.size(), 2u);
  // The whole document and the last part are each checked.
  for (const auto& [name, bytes] : {std::pair{"whole.pdf", whole.pdf}, std::pair{"part.pdf", parts.back().pdf}}) {
    const std::set<std::string> findings = preflightFindings(save(dir / name, bytes));
    // A PDF/A-2 file always declares part 2, which PDF/A-1b preflight reports as 7.11.2.
    EXPECT_TRUE(findings.contains("7.11.2")) << name;  // the check did run
    for (const std::string& code : findings) EXPECT_TRUE(firstPartOnly.contains(code)) << name << ": " << code;
  }
  // Without the archival form the same checks find what the form mends.
  const std::set<std::string> plain = preflightFindings(save(dir / "plain.pdf", exporter(false).render().pdf));
  // std::includes works on the sorted sets. This expects at least one plain finding outside the
  // PDF/A-2-only list.
  EXPECT_FALSE(std::includes(firstPartOnly.begin(), firstPartOnly.end(), plain.begin(), plain.end()));
}

TEST(XmpDateTest, PDFDatesBecomeXmpDates) {
  // Offsets with apostrophes become colon form, and the trailing apostrophe is optional. Truncated
  // dates keep only the fields given, while a non-digit or an empty input gives an empty string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"D:20240115120000Z", "2024-01-15T12:00:00Z"},
      {"D:20240115120000+05'30'", "2024-01-15T12:00:00+05:30"},
      {"D:20240115120000-08'00", "2024-01-15T12:00:00-08:00"},
      {"D:2024011512", "2024-01-15T12"},
      {"D:2024", "2024"},
      {"D:20x4", ""},
      {"", ""},
  };
  for (const auto& [pdfDate, xmp] : cases) EXPECT_EQ(pdf::xmpDate(pdfDate), xmp) << pdfDate;
}

}  // namespace
}  // namespace quorvel
