// The vCard reader: line unfolding, encodings, character sets, escapes and
// damaged input, checked card by card; each text is also fed in pieces of
// every small size, which must not change what is read.
#include "contacts/VCardParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::detail {
namespace {

// Only the ContactCard fields these cases compare; the defaulted == lets EXPECT_EQ match whole
// vectors of cards.
struct Card {
  std::string fullName;
  std::string organization;
  std::vector<std::string> phones;
  std::vector<std::string> emails;
  bool operator==(const Card&) const = default;
};

// Used by gtest in failure messages; each value is bracketed so empty and blank strings stay
// visible.
std::ostream& operator<<(std::ostream& out, const Card& card) {
  out << "{" << card.fullName << " | " << card.organization << " | tel";
  for (const auto& phone : card.phones) out << " [" << phone << "]";
  out << " | email";
  for (const auto& email : card.emails) out << " [" << email << "]";
  return out << "}";
}

// Parses `text` fed in pieces of `pieceSize` bytes (0: all at once).
std::vector<Card> parse(std::string_view text, std::size_t pieceSize = 0,
                        std::size_t longestLine = VCardParser::kDefaultLongestLine) {
  std::vector<Card> cards;
  // The callback copies each finished card in the order the parser emits it.
  VCardParser parser(
      [&](const ContactCard& card) {
        cards.push_back({card.fullName, card.organization, card.phones, card.emails});
      },
      longestLine);
  // A piece size of 0 becomes one piece larger than the text, so it is fed in a single call; empty
  // text is never fed, and only finish runs.
  if (pieceSize == 0) pieceSize = text.size() + 1;
  // substr clamps the last piece, so 10 bytes in pieces of 3 are fed as 3, 3, 3 and 1.
  for (std::size_t at = 0; at < text.size(); at += pieceSize) parser.feed(text.substr(at, pieceSize));
  // finish is what delivers a card whose text stops without END:VCARD or without a final line
  // ending, as in the "cut off" case.
  parser.finish();
  return cards;
}

struct Case {
  const char* what;
  std::string text;
  std::vector<Card> cards;
};

// Built once and shared by both table tests, so every case is checked whole and in pieces.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"3.0 as a Mac exports it: grouped TEL and EMAIL, TYPE lists",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Appleseed;John;;;\r\nFN:John Appleseed\r\nORG:Apple Inc.;\r\n"
       "item1.TEL;type=CELL;type=VOICE;type=pref:(555) 555-0100\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n"
       "item2.EMAIL;type=INTERNET;type=HOME;type=pref:John@Example.com\r\nEND:VCARD\r\n",
       {{"John Appleseed", "Apple Inc.", {"(555) 555-0100"}, {"John@Example.com"}}}},
      {"4.0: tel: URI with parameters, mailto-free EMAIL, quoted parameter with a colon",
       "BEGIN:VCARD\nVERSION:4.0\nFN:Ana Lima\nTEL;VALUE=uri;TYPE=\"voice,cell\";PID=1.1:tel:+1-555-555-0101;ext=12\n"
       "EMAIL;PREF=1;LABEL=\"a:b\":ana@example.org\nEND:VCARD\n",
       {{"Ana Lima", "", {"+1-555-555-0101"}, {"ana@example.org"}}}},
      {"2.1 quoted-printable UTF-8 with a soft line break",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=\r\n=BCrgen;;;\r\n"
       "TEL;CELL:+49 170 1234567\r\nEND:VCARD\r\n",
       {{"Jürgen Müller", "", {"+49 170 1234567"}, {}}}},
      {"2.1 bare QUOTED-PRINTABLE parameter, ISO-8859-1",
       "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:Fran=E7ois L=E9ger\nEND:VCARD\n",
       {{"François Léger", "", {}, {}}}},
      {"2.1 raw Windows-1252 bytes",
       "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=Windows-1252:Caf\xE9 \x80uro\nEND:VCARD\n",
       {{"Café €uro", "", {}, {}}}},
      {"unknown character set: read as UTF-8, bad bytes replaced",
       "BEGIN:VCARD\nFN;CHARSET=X-NO-SUCH-SET:Zo\xC3\xAB \xFF\nEND:VCARD\n",
       {{"Zoë \uFFFD", "", {}, {}}}},
      {"no character set and ill-formed bytes",
       "BEGIN:VCARD\nFN:Bad\xC3 Byte\nEND:VCARD\n",
       {{"Bad\uFFFD Byte", "", {}, {}}}},
      {"escapes in FN and ORG; ORG keeps the company only",
       "BEGIN:VCARD\nVERSION:3.0\nFN:Smith\\, Jr.\\; back\\\\slash\\nnext\nORG:Acme\\, Inc.;Sales\nEND:VCARD\n",
       {{"Smith, Jr.; back\\slash\nnext", "Acme, Inc.", {}, {}}}},
      {"N parts: given, middle, family; prefix and suffix left out; lists joined",
       "BEGIN:VCARD\nVERSION:3.0\nN:Appleseed;John;Quincy,Paul;Dr.;Jr.\nEND:VCARD\n",
       {{"John Quincy Paul Appleseed", "", {}, {}}}},
      {"blank FN falls back to N", "BEGIN:VCARD\nFN:   \nN:Doe;;;;\nEND:VCARD\n", {{"Doe", "", {}, {}}}},
      {"the first non-blank FN wins", "BEGIN:VCARD\nFN:\nFN:One\nFN:Two\nEND:VCARD\n", {{"One", "", {}, {}}}},
      {"folding with blank and tab, LF, CR LF and lone CR endings",
       "BEGIN:VCARD\rFN:Long\r\n  Name\n\tHere\rTEL:555\r\n -0102\rEND:VCARD",
       {{"Long NameHere", "", {"555-0102"}, {}}}},
      {"lower-case names and values, group prefix on BEGIN too",
       "begin:vcard\nfn:lower case\nA.tel:1\nemail:x@y\nend:vcard\n",
       {{"lower case", "", {"1"}, {"x@y"}}}},
      {"base64 FN (3.0 ENCODING=b) and a photo that is skipped",
       "BEGIN:VCARD\nFN;ENCODING=b:Sm9zw6k=\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ\n AAAQABAAD\nEND:VCARD\n",
       {{"José", "", {}, {}}}},
      {"2.1 photo in base64 ended by a blank line",
       "BEGIN:VCARD\nVERSION:2.1\nFN:Pic\nPHOTO;JPEG;BASE64:\n /9j/4AAQ\n SkZJRg==\n\nTEL:7\nEND:VCARD\n",
       {{"Pic", "", {"7"}, {}}}},
      {"several cards, order kept",
       "BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\nEND:VCARD\nBEGIN:VCARD\nFN:C\nEND:VCARD\n",
       {{"A", "", {}, {}}, {"B", "", {}, {}}, {"C", "", {}, {}}}},
      {"an AGENT card inside a 2.1 card is not a contact and lends it nothing",
       "BEGIN:VCARD\nVERSION:2.1\nFN:Boss\nAGENT:\nBEGIN:VCARD\nFN:Assistant\nTEL:111\nEND:VCARD\nTEL:222\nEND:VCARD\n",
       {{"Boss", "", {"222"}, {}}}},
      {"a missing END before the next BEGIN ends the card there",
       "BEGIN:VCARD\nFN:First\nTEL:1\nBEGIN:VCARD\nFN:Second\nTEL:2\nEND:VCARD\n",
       {{"First", "", {"1"}, {}}, {"Second", "", {"2"}, {}}}},
      {"a card cut off at the end of the text is kept", "BEGIN:VCARD\nFN:Cut\nTEL:123", {{"Cut", "", {"123"}, {}}}},
      {"stray END, lines without a colon, properties outside a card",
       "FN:Outside\nEND:VCARD\nBEGIN:VCARD\nthis line is broken\n:\nFN:Kept\n;;;\nEND:VCARD\nTEL:9\n",
       {{"Kept", "", {}, {}}}},
      {"NUL bytes inside values and lines",
       std::string("BEGIN:VCARD\nFN:Nu\0l\nTEL:5\0"
                   "55\n\0\nEND:VCARD\n",
                   38),
       {{std::string("Nu\0l", 4),
         "",
         {std::string("5\0"
                      "55",
                      4)},
         {}}}},
      {"byte-order mark before the first line",
       "\xEF\xBB\xBF"
       "BEGIN:VCARD\nFN:Bom\nEND:VCARD\n",
       {{"Bom", "", {}, {}}}},
      {"a soft line break does not swallow END:VCARD",
       "BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:Trail=\nEND:VCARD\nBEGIN:VCARD\nFN:Next\nEND:VCARD\n",
       {{"Trail", "", {}, {}}, {"Next", "", {}, {}}}},
      {"a soft line break keeps the blank that starts the next line",
       "BEGIN:VCARD\nFN;QUOTED-PRINTABLE:Anne=\n Marie\nEND:VCARD\n",
       {{"Anne Marie", "", {}, {}}}},
      {"malformed quoted-printable escapes stay as written",
       "BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:a=ZZb=4\nEND:VCARD\n",
       {{"a=ZZb=4", "", {}, {}}}},
      {"a BEGIN of another kind is not a card", "BEGIN:VCALENDAR\nFN:No\nEND:VCALENDAR\n", {}},
  };
  return table;
}

// Each case fed in a single piece.
TEST(VCardParserTest, ReadsEachCase) {
  for (const auto& c : cases()) {
    EXPECT_EQ(parse(c.text), c.cards) << c.what;
  }
}

// Pieces of 1 to 7 bytes split CR LF pairs, soft line breaks, multi-byte characters, NUL bytes and
// BEGIN lines across feed calls; the cards read must not change.
TEST(VCardParserTest, PiecesOfAnySizeReadAlike) {
  for (const auto& c : cases()) {
    for (std::size_t piece = 1; piece <= 7; ++piece) {
      EXPECT_EQ(parse(c.text, piece), c.cards) << c.what << " in pieces of " << piece;
    }
  }
}

// With a 64-byte limit, every line that reaches 200 bytes is dropped, including one that grows
// that long only after a continuation line is joined to it; the TEL and EMAIL lines after them are
// still read into the card.
TEST(VCardParserTest, DropsLinesLongerThanTheLimitAndReadsOn) {
  const std::string photo(200, 'A');
  const std::string text = "BEGIN:VCARD\nFN:Kept\nPHOTO:" + photo + "\nTEL:1\nNOTE:short\n " + photo + "\nEMAIL:a@b\n" +
                           photo + "\nEND:VCARD\n";
  // 0 feeds the text whole; 13 does not divide the line lengths, so the long lines are split at
  // uneven points.
  for (std::size_t piece : {0, 1, 13}) {
    EXPECT_EQ(parse(text, piece, 64), (std::vector<Card>{{"Kept", "", {"1"}, {"a@b"}}})) << piece;
  }
}

// sawCard turns true only once a BEGIN line is complete and known not to continue: after "RD\n"
// the next line could still begin with a blank or tab and fold into it, so it is settled only when
// "FN:y" arrives.
TEST(VCardParserTest, SawCardOnlyAfterABeginLine) {
  // The cards themselves are not needed here, so the callback does nothing.
  VCardParser parser([](const ContactCard&) {});
  parser.feed("FN:x\nBEGIN:VCA");
  EXPECT_FALSE(parser.sawCard());
  parser.feed("RD\n");
  EXPECT_FALSE(parser.sawCard());  // the next line may still continue it
  parser.feed("FN:y\n");
  EXPECT_TRUE(parser.sawCard());
}

}  // namespace
}  // namespace quorvel::detail
