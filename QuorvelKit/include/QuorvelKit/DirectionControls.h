// The explicit direction controls of Unicode in text from outside: the
// embeddings LRE and RLE, the overrides LRO and RLO, the isolate initiators
// LRI, RLI and FSI (each opens a level of nesting), and PDF and PDI (each
// closes one). Deep nesting of them has crashed the bidirectional layout of
// the PDF's text engine, and one left open in a name reorders the words laid
// out after it; these rules keep both from happening. Pure; every function may
// be called from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::DirectionControls {

// The deepest nesting of direction controls that is laid out.
inline constexpr int kMaxNesting = 16;

// A text with the direction controls it keeps, and how many it dropped.
struct Bounded {
  std::string text;
  std::size_t dropped = 0;
};

// `text` with its direction controls kept only while the nesting they open
// stays within `maxNesting` levels: each initiator opens a level and each PDF
// or PDI closes the innermost open one. An initiator that would open a deeper
// level is dropped, and so is every closer while such a dropped level is open;
// a closer with no open level is dropped. Every other byte is kept as it is.
Bounded bounded(std::string_view text, int maxNesting = kMaxNesting);

// `text` followed by what closes every embedding, override and isolate it
// leaves open, as the bidirectional algorithm pairs them (a PDF for each
// embedding or override, a PDI for each isolate, innermost first), so that
// whatever is appended after it stands outside them.
std::string closingOpen(std::string_view text);

}  // namespace quorvel::DirectionControls
