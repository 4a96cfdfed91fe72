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

// `text` laid out as a directional isolate, so that nothing in it can reorder
// what stands beside it: FSI, the text, then closers for every embedding,
// override and isolate it leaves open, then PDI. Inside, a closer that would
// close something outside the text is dropped and the nesting is bounded as
// `bounded` does, one level below kMaxNesting for the isolate itself. Each
// paragraph of a text with line breaks is an isolate of its own (a paragraph's
// end closes every isolate). An empty text stays empty; ill-formed UTF-8 is
// replaced by U+FFFD.
std::string isolated(std::string_view text);

}  // namespace quorvel::DirectionControls

namespace quorvel {

// How the naming rules put names, handles and titles into a text: `plain` as
// they are (files, the CSV, the verification report, searching), `isolated`
// each as DirectionControls::isolated (text that is laid out for reading).
enum class NameMarking { plain, isolated };

// `text` as `marking` puts it: unchanged apart from repairing ill-formed UTF-8
// for `plain`, DirectionControls::isolated(text) for `isolated`.
std::string marked(std::string_view text, NameMarking marking);

}  // namespace quorvel
