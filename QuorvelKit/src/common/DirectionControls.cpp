#include "QuorvelKit/DirectionControls.h"

#include <cstring>
#include <vector>

#include "support/Utf8.h"

namespace quorvel::DirectionControls {

namespace {

enum class Kind { none, embedding, isolate, popEmbedding, popIsolate, paragraphEnd };

struct Scanned {
  Kind kind = Kind::none;
  std::size_t length = 1;
};

// What begins at byte `at` of well-formed or ill-formed UTF-8. Every control
// is three bytes (E2 80 AA–AE, E2 81 A6–A9); bytes of other characters are
// reported one at a time as `none`.
Scanned scan(std::string_view text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  switch (byte(at)) {
    case '\n':
    case '\v':
    case '\f':
    case '\r': return {Kind::paragraphEnd, 1};
    case 0xC2: return byte(at + 1) == 0x85 ? Scanned{Kind::paragraphEnd, 2} : Scanned{};
    case 0xE2: break;
    default: return {};
  }
  const unsigned second = byte(at + 1);
  const unsigned third = byte(at + 2);
  if (second == 0x80) {
    switch (third) {
      case 0xAA:  // LRE
      case 0xAB:  // RLE
      case 0xAD:  // LRO
      case 0xAE:  // RLO
        return {Kind::embedding, 3};
      case 0xAC: return {Kind::popEmbedding, 3};  // PDF
      case 0xA9: return {Kind::paragraphEnd, 3};  // PARAGRAPH SEPARATOR
      default: return {};
    }
  }
  if (second == 0x81) {
    if (third >= 0xA6 && third <= 0xA8) return {Kind::isolate, 3};  // LRI, RLI, FSI
    if (third == 0xA9) return {Kind::popIsolate, 3};                // PDI
  }
  return {};
}

bool mayHoldControls(std::string_view text) { return std::memchr(text.data(), 0xE2, text.size()) != nullptr; }

constexpr std::string_view kPDF = "\u202C";
constexpr std::string_view kPDI = "\u2069";
constexpr std::string_view kFSI = "\u2068";

// `text` without the closers that, under the bidirectional algorithm, would
// close nothing of its own: a PDI with no isolate of the text open, a PDF with
// no embedding or override of the text on top. Laid out after an initiator,
// such a closer would close that initiator instead.
std::string withoutStrayClosers(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::vector<Kind> open;
  for (std::size_t i = 0; i < text.size();) {
    const Scanned found = scan(text, i);
    bool keep = true;
    switch (found.kind) {
      case Kind::embedding:
      case Kind::isolate: open.push_back(found.kind); break;
      case Kind::popEmbedding:
        keep = !open.empty() && open.back() == Kind::embedding;
        if (keep) open.pop_back();
        break;
      case Kind::popIsolate: {
        std::size_t k = open.size();
        while (k > 0 && open[k - 1] != Kind::isolate) --k;
        keep = k > 0;
        if (keep) open.resize(k - 1);
        break;
      }
      case Kind::none:
      case Kind::paragraphEnd: break;
    }
    if (keep) result.append(text.substr(i, found.length));
    i += found.length;
  }
  return result;
}

// One paragraph, without its line break, as an isolate.
std::string isolatedParagraph(std::string_view paragraph) {
  if (paragraph.empty()) return {};
  const std::string inside = bounded(withoutStrayClosers(paragraph), kMaxNesting - 1).text;
  return std::string(kFSI) + closingOpen(inside) + std::string(kPDI);
}

}  // namespace

Bounded bounded(std::string_view text, int maxNesting) {
  Bounded result;
  if (!mayHoldControls(text)) {
    result.text = text;
    return result;
  }
  result.text.reserve(text.size());
  int depth = 0;         // levels open and kept
  std::size_t over = 0;  // levels open beyond the limit, all of them inside the kept ones
  for (std::size_t i = 0; i < text.size();) {
    const Scanned found = scan(text, i);
    bool keep = true;
    switch (found.kind) {
      case Kind::embedding:
      case Kind::isolate:
        keep = over == 0 && depth < maxNesting;
        if (keep) {
          ++depth;
        } else {
          ++over;
        }
        break;
      case Kind::popEmbedding:
      case Kind::popIsolate:
        if (over > 0) {
          --over;
          keep = false;
        } else if (depth > 0) {
          --depth;
        } else {
          keep = false;
        }
        break;
      case Kind::none:
      case Kind::paragraphEnd: break;
    }
    if (keep) {
      result.text.append(text.substr(i, found.length));
    } else {
      ++result.dropped;
    }
    i += found.length;
  }
  return result;
}

std::string closingOpen(std::string_view text) {
  std::string result(text);
  if (!mayHoldControls(text)) return result;
  // The stack of the bidirectional algorithm: a PDF closes only an embedding
  // or override on top, a PDI closes its isolate and everything opened inside
  // it, and a paragraph's end closes everything.
  std::vector<Kind> open;
  for (std::size_t i = 0; i < text.size();) {
    const Scanned found = scan(text, i);
    switch (found.kind) {
      case Kind::embedding:
      case Kind::isolate: open.push_back(found.kind); break;
      case Kind::popEmbedding:
        if (!open.empty() && open.back() == Kind::embedding) open.pop_back();
        break;
      case Kind::popIsolate:
        for (std::size_t k = open.size(); k > 0; --k) {
          if (open[k - 1] == Kind::isolate) {
            open.resize(k - 1);
            break;
          }
        }
        break;
      case Kind::paragraphEnd: open.clear(); break;
      case Kind::none: break;
    }
    i += found.length;
  }
  for (auto level = open.rbegin(); level != open.rend(); ++level) {
    result.append(*level == Kind::isolate ? kPDI : kPDF);
  }
  return result;
}

std::string isolated(std::string_view original) {
  const std::string text = detail::repairUtf8(original);
  std::string result;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Scanned found = scan(text, i);
    if (found.kind == Kind::paragraphEnd) {
      result += isolatedParagraph(std::string_view(text).substr(begin, i - begin));
      result.append(text, i, found.length);
      begin = i + found.length;
    }
    i += found.length;
  }
  return result + isolatedParagraph(std::string_view(text).substr(begin));
}

}  // namespace quorvel::DirectionControls

namespace quorvel {

std::string marked(std::string_view text, NameMarking marking) {
  return marking == NameMarking::isolated ? DirectionControls::isolated(text) : detail::repairUtf8(text);
}

}  // namespace quorvel
