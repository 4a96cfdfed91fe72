// A tolerant reader of vCard text (versions 2.1, 3.0 and 4.0) that keeps only
// what contact names need: the formatted name, the structured name, the
// organisation, the phone numbers and the e-mail addresses of each card.
//
// Text is pushed in chunks of any size; cards are handed out as their END line
// is read (or when the text ends inside one). Physical lines end with CR LF, LF
// or CR; a line starting with a blank or tab continues the one before, and so
// does the line after a quoted-printable value ending in "=" (vCard 2.1 soft
// line breaks). Property names and parameters are matched without regard to
// case, group prefixes ("item1.TEL") are ignored, values are decoded from
// quoted-printable or base64 and from their CHARSET into UTF-8, and the escapes
// \, \; \\ \n are undone. A card nested in a 2.1 AGENT property is skipped.
// Lines without a colon, unknown properties, NUL bytes and stray END lines are
// passed over; a BEGIN inside an open card closes it first. Never throws on any
// input; memory is bounded by the longest logical line kept (longer ones are
// dropped).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/TextDecoding.h"

namespace quorvel::detail {

struct ContactCard {
  // FN when not blank, else the N parts given, middle and family joined with
  // single spaces (blank parts left out); may be empty.
  std::string fullName;
  // The first component of ORG (the company); may be empty.
  std::string organization;
  std::vector<std::string> phones;  // TEL values in order, "tel:" URIs reduced to the number
  std::vector<std::string> emails;  // EMAIL values in order
};

class VCardParser {
 public:
  using CardHandler = std::function<void(const ContactCard&)>;

  static constexpr std::size_t kDefaultLongestLine = 64u << 20;

  explicit VCardParser(CardHandler handler, std::size_t longestLine = kDefaultLongestLine);

  // Reads the next bytes of the text.
  void feed(std::string_view bytes);
  // Ends the text: the last line is read and an unclosed card handed out.
  void finish();

  // True once a BEGIN:VCARD line has been read (a line is read once the next
  // one shows that it does not continue it, or at finish()).
  bool sawCard() const { return sawCard_; }

 private:
  struct OpenCard {
    std::optional<std::string> formattedName;
    std::optional<std::vector<std::string>> nameParts;
    std::optional<std::string> organization;
    std::vector<std::string> phones;
    std::vector<std::string> emails;
  };

  void endPhysicalLine();
  void physicalLine(std::string_view line);
  void appendToLogical(std::string_view text);
  void flushLogical();
  void logicalLine(std::string_view line);
  void beginCard();
  void endCard();

  CardHandler handler_;
  std::size_t longestLine_;
  CharsetDecoder charsets_;

  bool atStart_ = true;   // a UTF-8 byte-order mark is skipped here
  bool afterCR_ = false;  // a LF right after CR ends no second line
  std::string physical_;  // the physical line being read
  bool physicalTooLong_ = false;
  std::string logical_;  // the logical line being unfolded
  bool hasLogical_ = false;
  bool logicalTooLong_ = false;

  std::optional<OpenCard> card_;
  int nestedCards_ = 0;  // depth of AGENT cards inside the open card
  bool afterEmptyAgent_ = false;
  bool sawCard_ = false;
};

}  // namespace quorvel::detail
