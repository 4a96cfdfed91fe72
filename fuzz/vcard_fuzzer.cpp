// vCard files come from anywhere: the reader must survive any bytes, read the
// same cards whatever pieces the text arrives in, and the name map built from
// them must hold only non-empty keys and well-formed, one-line names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/ContactNames.h"
#include "contacts/VCardParser.h"
#include "support/Utf8.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

std::vector<quorvel::detail::ContactCard> read(std::string_view text, std::size_t pieceSize) {
  std::vector<quorvel::detail::ContactCard> cards;
  // A small line limit so that long lines reach the dropping path.
  quorvel::detail::VCardParser parser([&](const quorvel::detail::ContactCard& card) { cards.push_back(card); }, 4096);
  for (std::size_t at = 0; at < text.size(); at += pieceSize) parser.feed(text.substr(at, pieceSize));
  parser.finish();
  return cards;
}

bool sameCards(const std::vector<quorvel::detail::ContactCard>& a, const std::vector<quorvel::detail::ContactCard>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].fullName != b[i].fullName || a[i].organization != b[i].organization || a[i].phones != b[i].phones ||
        a[i].emails != b[i].emails) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto whole = read(text, text.size() + 1);
  const std::size_t pieceSize = size == 0 ? 1 : 1 + data[0] % 13;
  require(sameCards(whole, read(text, pieceSize)));

  quorvel::detail::ContactTextBudget budget("fuzz input", SIZE_MAX);
  quorvel::detail::ContactNameMap map(budget);
  for (const auto& card : whole) map.add(card.fullName, card.organization, card.phones, card.emails);
  for (const auto& [key, name] : map.take()) {
    require(!key.empty());
    require(!name.empty() && name.front() != ' ' && name.back() != ' ');
    require(quorvel::detail::repairUtf8(name) == name);
    for (const char c : name) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  }
  return 0;
}
