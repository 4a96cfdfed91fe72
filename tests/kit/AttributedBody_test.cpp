/*
 * Tests two ways of getting message text out of typed-stream archives. scan searches the bytes for
 * counted text after the first string class name, while unarchive reads the whole archive and
 * returns text only when the root object is a string, or an attributed string, and reads
 * completely. Hand-built streams, round trips through the fixture writer, every truncation and a
 * list of malformed inputs pin each rule. A corpus test compares both readers with a TSV of
 * expected raw and cleaned text, and follows the loader's order of preference before cleaning with
 * cleanMessageText.
 */
#include "QuorvelKit/AttributedBody.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "MessagesFolderWriter.h"
#include "TempDir.h"
#include "source/MessageText.h"

namespace quorvel {
namespace {

using namespace std::string_literals;

// Joins times copies of piece; a count of zero gives an empty string.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// --- scan ---

struct ScanCase {
  const char* name;
  std::string bytes;
  // nullopt means scan must report no text at all.
  std::optional<std::string> expected;
};

// Only the first string class name is searched, its + marker must sit within 16 bytes after the
// name (15 x's pass, 16 fail), and only the first marker is tried. The length is one byte, or 0x81
// then two bytes, or 0x82 then four, low byte first: 0x2c 0x01 gives 44 + 256 = 300. A zero,
// overlong or cut-short length yields nothing.
TEST(AttributedBodyScanTest, FindsTheCountedTextAfterTheFirstStringClass) {
  const std::string text300 = repeated("abcdefghij", 30);
  // Bytes before the class name are passed over and play no part in the result.
  const std::string prefix = "\x84\x84\x08"s;
  const ScanCase cases[] = {
      {"one-byte length", prefix + "NSString\x01\x94\x84\x01+\x05Hello\x86"s, "Hello"},
      {"0x81 length of 300", prefix + "NSString\x01\x94\x84\x01+\x81\x2c\x01"s + text300 + "\x86", text300},
      {"0x82 length", prefix + "NSString+\x82\x05\x00\x00\x00Hello"s, "Hello"},
      {"marker at the last place of the window", "NSString" + repeated("x", 15) + "+\x05Hello", "Hello"},
      {"marker just beyond the window", "NSString" + repeated("x", 16) + "+\x05Hello", std::nullopt},
      {"length one byte past the end", "NSString+\x06Hello"s, std::nullopt},
      {"length marker missing", "NSString+"s, std::nullopt},
      {"0x81 length cut short", "NSString+\x81\x05"s, std::nullopt},
      {"0x82 length cut short", "NSString+\x82\x05\x00\x00"s, std::nullopt},
      {"zero length", "NSString+\x00tail"s, std::nullopt},
      {"two string classes: the first is used", "NSString+\x03oneNSString+\x03two"s, "one"},
      {"first string class without marker: the second is not tried",
       "NSString" + repeated("x", 20) + "NSString+\x03two", std::nullopt},
      {"later marker in the window is not tried",
       "NSString+\x40"
       "ab+\x03xyz"s,
       std::nullopt},
      {"invalid UTF-8 becomes U+FFFD",
       "NSString+\x05"
       "ab\xff"
       "cd"s,
       "ab\xEF\xBF\xBD"
       "cd"},
      {"no marker", "NSStrin+\x05Hello"s, std::nullopt},
      {"empty", ""s, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AttributedBody::scan(c.bytes), c.expected) << c.name;
  }
}

// --- unarchive ---

// Pieces of hand-made typed streams.
const std::string kHeader = "\x04\x0bstreamtyped\x81\xe8\x03"s;
const std::string kRootType = "\x84\x01@"s;  // shared string 0: "@"

// Each text goes through the fixture writer's archive and back through both readers; 7000 × 10 =
// 70,000 bytes exceeds the 65,535 a 16-bit length can hold.
TEST(AttributedBodyUnarchiveTest, RoundTripsTheArchivedAttributedStringsOfTheFixtureWriter) {
  const std::string texts[] = {
      "Hello",
      "Grüße aus Köln — 東京",
      "👍🏽 ok 🇺🇸",
      repeated("x", 127),
      repeated("y", 128),  // first length that needs the wide form
      repeated("ab", 150),
      repeated("0123456789", 7000),  // beyond the 16-bit length form
      "",
  };
  for (const auto& text : texts) {
    const std::string blob = fixtures::archivedAttributedString(text);
    EXPECT_EQ(AttributedBody::unarchive(blob), text) << text.size() << " bytes";
    // scan reports nothing for a zero length, so the empty text is checked against unarchive only.
    if (!text.empty()) {
      EXPECT_EQ(AttributedBody::scan(blob), text) << text.size() << " bytes";
    }
  }
}

// 0xC3 opens a two-byte sequence but "(" is no continuation byte, so only 0xC3 is replaced and "("
// is kept.
TEST(AttributedBodyUnarchiveTest, RepairsInvalidUtf8InTheArchivedString) {
  const std::string blob = fixtures::archivedAttributedString("ab\xC3(cd");
  EXPECT_EQ(AttributedBody::unarchive(blob), "ab\xEF\xBF\xBD(cd");
}

// The class chain runs from a mutable string subclass through the string class to the base object
// class, and the text is returned though the root is not an attributed string.
TEST(AttributedBodyUnarchiveTest, ReturnsAPlainStringRoot) {
  const std::string blob = kHeader + kRootType +
                           "\x84"  // new object
                           "\x84\x84\x0fNSMutableString\x01"
                           "\x84\x84\x08NSString\x01"
                           "\x84\x84\x08NSObject\x00"
                           "\x85"  // end of the class chain
                           "\x84\x01+\x05"
                           "Hello"
                           "\x86"s;
  EXPECT_EQ(AttributedBody::unarchive(blob), "Hello");
}

// Compared with kHeader the signature's letters differ in order and the two bytes after 0x81 are
// swapped; the 300-byte length then reads high byte first, 0x01 0x2c.
TEST(AttributedBodyUnarchiveTest, ReadsBigEndianArchives) {
  const std::string text = repeated("z", 300);
  const std::string blob = "\x04\x0btypedstream\x81\x03\xe8"s + kRootType +
                           "\x84\x84\x84\x08NSString\x01\x85"
                           "\x84\x01+\x81\x01\x2c"s +
                           text + "\x86";
  EXPECT_EQ(AttributedBody::unarchive(blob), text);
}

// Each of these roots is not a string: a dictionary, a number, an attributed string whose first
// value is a number, and nil; all give nullopt.
TEST(AttributedBodyUnarchiveTest, IgnoresRootsOfOtherClasses) {
  const std::string emptyDictionary = kHeader + kRootType +
                                      "\x84\x84\x84\x0cNSDictionary\x00\x84\x84\x08NSObject\x00\x85"
                                      "\x84\x01i\x00"  // count 0
                                      "\x86"s;
  // Shared strings: 0 "@", 1 NSNumber, 2 NSValue, 3 NSObject, 4 "*", 5 "i".
  const std::string number = kHeader + kRootType +
                             "\x84\x84\x84\x08NSNumber\x00\x84\x84\x07NSValue\x00\x84\x84\x08NSObject\x00\x85"
                             "\x84\x01*\x84\x84\x01i"  // value type as a C string: "i"
                             "\x97\x2a"                // type "i" (shared string 5), value 42
                             "\x86"s;
  // An attributed string whose first value is a number, not a string.
  const std::string attributedNumber = kHeader + kRootType +
                                       "\x84\x84\x84\x12NSAttributedString\x00\x84\x84\x08NSObject\x00\x85"
                                       "\x92\x84\x84\x84\x08NSNumber\x00\x94"  // NSObject is object 2
                                       "\x84\x01i\x05\x86"
                                       "\x86"s;
  const std::string nilRoot = kHeader + kRootType + "\x85"s;
  EXPECT_EQ(AttributedBody::unarchive(emptyDictionary), std::nullopt);
  EXPECT_EQ(AttributedBody::unarchive(number), std::nullopt);
  EXPECT_EQ(AttributedBody::unarchive(attributedNumber), std::nullopt);
  EXPECT_EQ(AttributedBody::unarchive(nilRoot), std::nullopt);
}

// The full blob must read first, so any nullopt below comes from the cut alone; every length from
// zero to one short of the full size is refused.
TEST(AttributedBodyUnarchiveTest, RejectsEveryTruncationOfAValidArchive) {
  const std::string blob = fixtures::archivedAttributedString("A message that ends early");
  ASSERT_TRUE(AttributedBody::unarchive(blob));
  for (std::size_t length = 0; length < blob.size(); ++length) {
    EXPECT_EQ(AttributedBody::unarchive(blob.substr(0, length)), std::nullopt) << length;
  }
}

TEST(AttributedBodyUnarchiveTest, RejectsMalformedArchives) {
  const std::string stringRoot = "\x84\x84\x84\x08NSString\x01\x85"s;  // object, class chain
  // Objects of class NSString, each holding the next.
  const std::string nested = repeated("\x92\x84\x93"s, 10'000);
  const std::string deepTypeText = repeated("[1", 2048) + "i" + repeated("]", 2048);
  // The type text is 2048 × 2 + 1 + 2048 = 6145 bytes, written after 0x81 as its low byte then its
  // high byte.
  const std::string deepType =
      "\x81"s + char(deepTypeText.size() & 0xff) + char(deepTypeText.size() >> 8) + deepTypeText;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text, not an archive", "Hello, world"},
      {"header only", kHeader},
      {"old streamer version", "\x03\x0bstreamtyped\x81\xe8\x03"s + kRootType + stringRoot + "\x84\x01+\x02hi\x86"},
      {"unknown signature", "\x04\x0bstreamtypex\x81\xe8\x03"s + kRootType + stringRoot + "\x84\x01+\x02hi\x86"},
      {"root is not an object", kHeader + "\x84\x01i\x05"s},
      {"length past the end", kHeader + kRootType + stringRoot + "\x84\x01+\x81\x9d\x00only a little\x86"s},
      {"length 0xFFFF", kHeader + kRootType + stringRoot + "\x84\x01+\x81\xff\xff"s},
      {"reference to an unknown object", kHeader + kRootType + "\x9a"s},
      {"reference to an unknown shared string", kHeader + "\xa0"s},
      {"reference number at the 64-bit limit", kHeader + kRootType + "\x87\xff\xff\xff\xff\xff\xff\xff\x7f"s},
      {"class reference to a non-class", kHeader + kRootType + "\x84\x92\x84\x01+\x02hi\x86"s},
      {"class name nil", kHeader + kRootType + "\x84\x84\x85\x00\x85\x86"s},
      {"no end of object", kHeader + kRootType + stringRoot + "\x84\x01+\x02hi"s},
      {"unknown type", kHeader + kRootType + stringRoot + "\x84\x01^\x00\x86"s},
      {"unterminated struct type", kHeader + kRootType + stringRoot + "\x84\x04{a=i\x01\x86"s},
      {"unterminated array type", kHeader + kRootType + stringRoot + "\x84\x03[4i\x01\x86"s},
      {"integer tag in the float range", kHeader + kRootType + stringRoot + "\x84\x01i\x83\x00\x00\x00\x00\x86"s},
      {"objects nested too deep", kHeader + kRootType + stringRoot + nested},
      {"billions of empty values", kHeader + kRootType + stringRoot + "\x84\x0d[4000000000!]\x86"s},
      {"types nested too deep", kHeader + kRootType + stringRoot + "\x84" + deepType + "\x01\x86"},
  };
  // Every case must end in nullopt rather than partial text.
  for (const auto& c : cases) {
    EXPECT_EQ(AttributedBody::unarchive(c.bytes), std::nullopt) << c.name;
  }
}

// Following superclasses without a stop would never end here; the reader gives up with nullopt.
TEST(AttributedBodyUnarchiveTest, StopsOnASuperclassChainThatLoopsBackOnItself) {
  // Class Foo (object 1) names itself as its superclass.
  const std::string blob = kHeader + kRootType +
                           "\x84\x84\x84\x03"
                           "Foo\x00\x93\x84\x01+\x02hi\x86"s;
  EXPECT_EQ(AttributedBody::unarchive(blob), std::nullopt);
}

TEST(AttributedBodyUnarchiveTest, ReadsValuesOfEveryArchivableTypeAfterTheString) {
  // The text is returned only when the whole root object reads, so every value
  // after the string must be read with its exact width.
  const std::string blob = kHeader + kRootType +
                           "\x84\x84\x84\x12NSAttributedString\x00\x84\x84\x08NSObject\x00\x85"
                           "\x92\x84\x84\x84\x08NSString\x01\x94\x84\x01+\x02hi\x86"  // the string
                           "\x84\x1c"
                           "cCBsSiIlLqQfd*%:#!{p=ii}[3c]"          // one group of twenty types
                           "\xff\x80\x01"                          // c C B: plain bytes
                           "\x81\x00\x80"                          // s: -32768
                           "\x81\xff\xff"                          // S: 65535
                           "\x82\x00\x00\x01\x00"                  // i: 65536
                           "\x05\x06\x07"                          // I l L
                           "\x87\x01\x00\x00\x00\x00\x00\x00\x80"  // q: 64-bit
                           "\x08"                                  // Q
                           "\x83\x00\x00\x80\x3f"                  // f: 1.0
                           "\x83\x00\x00\x00\x00\x00\x00\xf0\x3f"  // d: 1.0
                           "\x84\x84\x01x"                         // *: new C string "x"
                           "\x98"                                  // %: shared string 6, "x"
                           "\x85"                                  // :: nil selector
                           "\x94"                                  // #: class NSObject
                           "\x03\x04"                              // {p=ii}; "!" has no value
                           "abc"                                   // [3c]: plain bytes
                           "\x84\x01"
                           "d\x05"             // a double in integer form
                           "\x81\x92\xff\x85"  // "@" by a 16-bit reference: nil
                           "\x86"s;
  EXPECT_EQ(AttributedBody::unarchive(blob), "hi");
}

// --- real archived bodies ---

std::optional<std::string> jsonText(const std::string& json) {
  // JSON null stands for no text; any other value must be a JSON string, and nlohmann's parse and
  // get throw on malformed input or another type.
  const auto value = nlohmann::json::parse(json);
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

// Each data row of expected.tsv holds a blob file name, then the expected raw and cleaned text as
// JSON, separated by tabs; the test is skipped when no expectations file opens.
TEST(AttributedBodyCorpusTest, ReadsTheRealArchivedBodies) {
  const std::filesystem::path folder = std::filesystem::path(QUORVEL_SHARED_CORPUS) / "attributed-bodies";
  std::ifstream expectations(folder / "expected.tsv");
  if (!expectations) GTEST_SKIP() << "no archived-body corpus at " << folder;

  std::string line;
  // The first line only names the columns and is discarded.
  std::getline(expectations, line);  // column names
  int rows = 0;
  while (std::getline(expectations, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string file, rawJson, cleanJson;
    std::getline(fields, file, '\t');
    std::getline(fields, rawJson, '\t');
    std::getline(fields, cleanJson, '\t');
    const std::string blob = testing::readFile(folder / file);
    // An empty blob would make every comparison below meaningless, so the row stops the test.
    ASSERT_FALSE(blob.empty()) << file;
    const std::optional<std::string> raw = jsonText(rawJson);
    const std::optional<std::string> clean = jsonText(cleanJson);

    const std::optional<std::string> decoded = AttributedBody::unarchive(blob);
    const std::optional<std::string> scanned = AttributedBody::scan(blob);
    // Where no raw text is expected, unarchive may give either nullopt or an empty string,
    // matching the loader, which treats both alike.
    if (raw) {
      EXPECT_EQ(decoded, raw) << file;
    } else {
      EXPECT_TRUE(!decoded || decoded->empty()) << file;
    }
    // scan must match the expectation exactly, nullopt included.
    EXPECT_EQ(scanned, raw) << file;

    // The loader's order: the decoded text when it has any, else the scan.
    const std::optional<std::string> loaderRaw = (decoded && !decoded->empty()) ? decoded : scanned;
    EXPECT_EQ(loaderRaw, raw) << file;
    // Cleaning runs only on text that exists; a missing raw text must pair with a missing clean
    // text.
    EXPECT_EQ(loaderRaw ? detail::cleanMessageText(*loaderRaw) : std::nullopt, clean) << file;
    ++rows;
  }
  // Without this, a file holding only the column line would pass without checking anything.
  EXPECT_GT(rows, 0);
}

}  // namespace
}  // namespace quorvel
