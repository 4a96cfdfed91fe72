/*
 * Parses vCard text in three layers. feed cuts bytes into physical lines, endPhysicalLine and
 * physicalLine unfold these into logical lines, and logicalLine splits each logical line into
 * name, parameters and value to fill the open card. beginCard and endCard follow BEGIN and
 * END:VCARD, counting cards nested after AGENT so their lines are ignored. endCard builds the
 * ContactCard handed to the handler. The partial lines, the CR flag and the open card persist
 * between feed calls, so a chunk may end anywhere; finish must come last to flush them.
 */
#include "contacts/VCardParser.h"

#include <algorithm>
#include <utility>

#include "contacts/ContactNames.h"

namespace quorvel::detail {

namespace {

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only text is folded, so upper must already be in upper case: ("Fn", "FN") matches, but ("fn",
// "fn") does not.
bool equalsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (asciiUpper(text[i]) != upper[i]) return false;
  }
  return true;
}

bool startsIgnoringCase(std::string_view text, std::string_view upper) {
  return text.size() >= upper.size() && equalsIgnoringCase(text.substr(0, upper.size()), upper);
}

// Only spaces and tabs count as blanks here.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

struct Parameter {
  std::string_view name;  // empty for a bare 2.1 parameter such as QUOTED-PRINTABLE
  std::string_view value;
};

struct ContentLine {
  std::string_view name;  // without its group prefix
  std::vector<Parameter> parameters;
  std::string_view value;
};

// Splits at `separator` outside double quotes.
std::vector<std::string_view> splitOutsideQuotes(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == separator && !quoted) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// "[group.]NAME *(;PARAM) : VALUE"; nothing for a line without a colon.
std::optional<ContentLine> splitContentLine(std::string_view line) {
  bool quoted = false;
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string_view::npos) return std::nullopt;

  ContentLine content;
  content.value = line.substr(colon + 1);
  const auto head = splitOutsideQuotes(line.substr(0, colon), ';');
  content.name = trimmed(head.front());
  // The last dot ends the group prefix: "item1.TEL" becomes "TEL".
  if (const auto dot = content.name.rfind('.'); dot != std::string_view::npos) {
    content.name.remove_prefix(dot + 1);
  }
  for (std::size_t i = 1; i < head.size(); ++i) {
    const std::string_view parameter = trimmed(head[i]);
    const auto equals = parameter.find('=');
    // A parameter with no "=" gets an empty name and keeps its text as the value, so encodingOf
    // can find 2.1 forms like QUOTED-PRINTABLE.
    if (equals == std::string_view::npos) {
      content.parameters.push_back({{}, parameter});
      continue;
    }
    std::string_view value = trimmed(parameter.substr(equals + 1));
    // Quotes are removed only when they stand at both ends of the value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    content.parameters.push_back({trimmed(parameter.substr(0, equals)), value});
  }
  return content;
}

enum class Encoding { none, quotedPrintable, base64 };

Encoding encodingOf(const ContentLine& content) {
  for (const auto& parameter : content.parameters) {
    // Both bare parameters and ENCODING= parameters are considered, and the first one naming a
    // known encoding wins, so "FN;ENCODING=b" gives base64.
    if (!parameter.name.empty() && !equalsIgnoringCase(parameter.name, "ENCODING")) continue;
    if (equalsIgnoringCase(parameter.value, "QUOTED-PRINTABLE")) return Encoding::quotedPrintable;
    if (equalsIgnoringCase(parameter.value, "BASE64") || equalsIgnoringCase(parameter.value, "B")) {
      return Encoding::base64;
    }
  }
  return Encoding::none;
}

// The first CHARSET wins; with none, the empty view makes toUtf8 read the bytes as UTF-8.
std::string_view charsetOf(const ContentLine& content) {
  for (const auto& parameter : content.parameters) {
    if (equalsIgnoringCase(parameter.name, "CHARSET")) return parameter.value;
  }
  return {};
}

// Splits at `separator` where it is not escaped with a backslash; the pieces
// keep their escapes.
std::vector<std::string_view> splitUnescaped(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == separator) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Undoes \, \; \\ and \n (or \N); any other backslash stays as written.
std::string unescaped(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end is kept as it stands.
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    const char next = text[i + 1];
    if (next == ',' || next == ';' || next == '\\') {
      plain += next;
    } else if (next == 'n' || next == 'N') {
      plain += '\n';
    } else {
      plain += '\\';
      plain += next;
    }
    ++i;
  }
  return plain;
}

// One N component: a comma-separated list of names, joined with spaces.
std::string nameComponent(std::string_view raw) {
  std::string joined;
  for (std::string_view piece : splitUnescaped(raw, ',')) {
    const std::string name = unescaped(trimmed(piece));
    if (name.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += name;
  }
  return joined;
}

// A TEL value: a "tel:" URI gives its number without URI parameters (";ext=").
std::string phoneNumber(std::string_view text) {
  std::string_view number = trimmed(text);
  if (startsIgnoringCase(number, "TEL:")) {
    number.remove_prefix(4);
    number = number.substr(0, number.find(';'));
  }
  return std::string(number);
}

std::string emailAddress(std::string_view text) {
  std::string_view address = trimmed(text);
  if (startsIgnoringCase(address, "MAILTO:")) address.remove_prefix(7);
  return std::string(address);
}

// A value is blank when cleanName leaves nothing of it, such as one made only of spaces or control
// characters.
bool isBlank(const std::string& text) { return cleanName(text).empty(); }

}  // namespace

VCardParser::VCardParser(CardHandler handler, std::size_t longestLine)
    : handler_(std::move(handler)), longestLine_(longestLine == 0 ? 1 : longestLine) {}

void VCardParser::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    // A CR LF pair split across two chunks: the LF at the start of this chunk ends no second,
    // empty line.
    if (afterCR_) {
      afterCR_ = false;
      if (bytes.front() == '\n') {
        bytes.remove_prefix(1);
        continue;
      }
    }
    // With no line end in this chunk, the piece is the rest of it and waits in physical_ for later
    // chunks.
    const auto end = bytes.find_first_of("\r\n");
    const std::string_view piece = bytes.substr(0, end);
    if (!physicalTooLong_) {
      // For example, with a cap of 10 and physical_ "abc", a 9-byte piece leaves just "a"; the
      // rest of that line is then ignored until it ends.
      if (physical_.size() + piece.size() > longestLine_) {
        // Keep only the first byte: it tells whether the line continues another.
        physical_.resize(std::min<std::size_t>(physical_.size(), 1));
        // When physical_ is empty, the first byte is taken from the piece instead.
        if (physical_.empty() && !piece.empty()) physical_ += piece.front();
        physicalTooLong_ = true;
      } else {
        physical_ += piece;
      }
    }
    if (end == std::string_view::npos) return;
    // A lone CR ends a line, and so does CR LF.
    afterCR_ = bytes[end] == '\r';
    bytes.remove_prefix(end + 1);
    endPhysicalLine();
  }
}

void VCardParser::finish() {
  // This handles a last line with no line end; then the open logical line is parsed.
  if (!physical_.empty() || physicalTooLong_) endPhysicalLine();
  afterCR_ = false;
  flushLogical();
  if (card_) {
    // Depth is cleared so that endCard closes the outer card rather than only lowering the nesting
    // count.
    nestedCards_ = 0;
    endCard();
  }
}

void VCardParser::endPhysicalLine() {
  std::string_view line = physical_;
  // The UTF-8 byte-order mark is looked for only on the very first physical line.
  if (atStart_) {
    atStart_ = false;
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  }
  if (physicalTooLong_) {
    // A too-long line that continues a logical line spoils the whole logical line. Otherwise it
    // opens a new logical line marked too long, so its own continuations are dropped with it when
    // it is flushed.
    const bool continues = !line.empty() && (line.front() == ' ' || line.front() == '\t') && hasLogical_;
    if (!continues) {
      flushLogical();
      hasLogical_ = true;
    }
    logicalTooLong_ = true;
    logical_.clear();
  } else {
    physicalLine(line);
  }
  physical_.clear();
  physicalTooLong_ = false;
}

void VCardParser::appendToLogical(std::string_view text) {
  // Once a logical line is marked too long, it stays dropped until flushLogical.
  if (logicalTooLong_) return;
  if (logical_.size() + text.size() > longestLine_) {
    logicalTooLong_ = true;
    logical_.clear();
    return;
  }
  logical_ += text;
}

void VCardParser::physicalLine(std::string_view line) {
  // BEGIN: and END: lines are exempt, so a value ending in "=" just before END:VCARD does not
  // swallow the END line. For example, "FN;ENCODING=QUOTED-PRINTABLE:Ann=" followed by "e Lee"
  // gives the value "Anne Lee".
  if (hasLogical_ && !logicalTooLong_ && !logical_.empty() && logical_.back() == '=' &&
      !startsIgnoringCase(line, "BEGIN:") && !startsIgnoringCase(line, "END:")) {
    // A quoted-printable soft line break: the value goes on in the next line as
    // it stands, blanks included.
    const auto content = splitContentLine(logical_);
    if (content && encodingOf(*content) == Encoding::quotedPrintable) {
      logical_.pop_back();
      appendToLogical(line);
      return;
    }
  }
  // Only the first blank of a folded line is removed; a continuation with no logical line open is
  // dropped.
  if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    if (hasLogical_) appendToLogical(line.substr(1));
    return;
  }
  flushLogical();
  // An empty line ends the logical line and opens no new one.
  hasLogical_ = !line.empty();
  if (hasLogical_) appendToLogical(line);
}

void VCardParser::flushLogical() {
  // A too-long logical line is thrown away whole and never parsed.
  if (hasLogical_ && !logicalTooLong_) logicalLine(logical_);
  logical_.clear();
  hasLogical_ = false;
  logicalTooLong_ = false;
}

void VCardParser::logicalLine(std::string_view line) {
  const auto content = splitContentLine(line);
  if (!content) return;
  const std::string_view name = content->name;

  // BEGIN and END are handled even inside nested cards, so the depth count stays right; other
  // values, such as BEGIN:VCALENDAR, are ignored.
  if (equalsIgnoringCase(name, "BEGIN")) {
    if (equalsIgnoringCase(trimmed(content->value), "VCARD")) beginCard();
    return;
  }
  if (equalsIgnoringCase(name, "END")) {
    if (equalsIgnoringCase(trimmed(content->value), "VCARD")) endCard();
    return;
  }
  // Properties outside any card, or inside a card nested after AGENT, are ignored.
  if (!card_ || nestedCards_ > 0) return;

  // This flag is reset by every property line of the card, so only a BEGIN directly after an empty
  // AGENT value nests; with a TEL between them, the BEGIN closes the open card.
  const bool emptyAgent = equalsIgnoringCase(name, "AGENT") && trimmed(content->value).empty();
  afterEmptyAgent_ = emptyAgent;
  const bool wanted = equalsIgnoringCase(name, "FN") || equalsIgnoringCase(name, "N") ||
                      equalsIgnoringCase(name, "ORG") || equalsIgnoringCase(name, "TEL") ||
                      equalsIgnoringCase(name, "EMAIL");
  if (!wanted) return;

  std::string bytes;
  switch (encodingOf(*content)) {
    case Encoding::quotedPrintable: bytes = decodeQuotedPrintable(content->value); break;
    case Encoding::base64: bytes = decodeBase64(content->value); break;
    case Encoding::none: bytes.assign(content->value); break;
  }
  // The transfer encoding is undone first, then the character set; backslash escapes are undone
  // per property below.
  const std::string text = charsets_.toUtf8(bytes, charsetOf(*content));
  OpenCard& card = *card_;

  if (equalsIgnoringCase(name, "FN")) {
    // The first FN that is not blank wins; a later FN replaces only a blank one.
    if (!card.formattedName || isBlank(*card.formattedName)) card.formattedName = unescaped(text);
  } else if (equalsIgnoringCase(name, "N")) {
    // The first N wins, even when all its parts are blank.
    if (!card.nameParts) {
      card.nameParts.emplace();
      for (std::string_view component : splitUnescaped(text, ';')) card.nameParts->push_back(nameComponent(component));
    }
  } else if (equalsIgnoringCase(name, "ORG")) {
    if (!card.organization || isBlank(*card.organization)) {
      // splitUnescaped always gives a first piece, so "Acme;Sales" gives "Acme".
      card.organization = unescaped(splitUnescaped(text, ';').front());
    }
  } else if (equalsIgnoringCase(name, "TEL")) {
    // Every TEL is kept, empty ones included; add skips empty keys.
    card.phones.push_back(phoneNumber(unescaped(text)));
  } else {
    // Only EMAIL reaches this branch, since wanted admits just five names.
    card.emails.push_back(emailAddress(unescaped(text)));
  }
}

void VCardParser::beginCard() {
  // Any BEGIN:VCARD counts here, nested ones included.
  sawCard_ = true;
  if (card_ && (nestedCards_ > 0 || afterEmptyAgent_)) {
    ++nestedCards_;
    afterEmptyAgent_ = false;
    return;
  }
  // A BEGIN inside an open card without an AGENT before it: the card's END is
  // missing, so the card ends here rather than swallowing the next one.
  if (card_) endCard();
  card_.emplace();
  afterEmptyAgent_ = false;
}

void VCardParser::endCard() {
  // The END of a nested card only lowers the depth.
  if (nestedCards_ > 0) {
    --nestedCards_;
    return;
  }
  // An END with no open card is passed over.
  if (!card_) return;
  OpenCard open = std::move(*card_);
  card_.reset();
  afterEmptyAgent_ = false;

  ContactCard card;
  if (open.formattedName && !isBlank(*open.formattedName)) {
    card.fullName = std::move(*open.formattedName);
  } else if (open.nameParts) {
    const auto part = [&](std::size_t index) -> std::string_view {
      return index < open.nameParts->size() ? std::string_view((*open.nameParts)[index]) : std::string_view();
    };
    // N lists family, given and additional names in that order, so "Lee;Anne;Marie" gives "Anne
    // Marie Lee", and missing or empty parts are left out.
    card.fullName = joinNameParts({part(1), part(2), part(0)});
  }
  // A card without ORG gets an empty organization.
  card.organization = std::move(open.organization).value_or("");
  card.phones = std::move(open.phones);
  card.emails = std::move(open.emails);
  // The handler gets every closed card, even one with no name; add then decides whether it yields
  // entries.
  handler_(card);
}

}  // namespace quorvel::detail
