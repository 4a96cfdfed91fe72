// The end-of-image check of JPEG streams: whatever the size of the pieces the
// stream arrives in, only a real end marker counts, never bytes that look like
// one inside a segment or the entropy-coded data.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "TempDir.h"
#include "TestImages.h"
#include "transcript/pictures/JpegEndScanner.h"

namespace quorvel::pdf {
namespace {

bool sawEndFedInPieces(const std::string& stream, std::size_t piece) {
  JpegEndScanner scanner;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::size_t size = std::min(piece, stream.size() - at);
    scanner.feed(reinterpret_cast<const unsigned char*>(stream.data() + at), size);
  }
  return scanner.sawEnd();
}

std::string bytes(std::initializer_list<int> values) {
  std::string made;
  for (int value : values) made.push_back(static_cast<char>(value));
  return made;
}

std::string photo() {
  testing::TempDir dir;
  testing::writeImage(dir / "photo.jpg", 300, 200, "jpeg");
  std::ifstream in(dir / "photo.jpg", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(JpegEndScannerTest, FindsOnlyTheRealEndInPiecesOfAnySize) {
  // An application segment whose body holds FF D9, a scan header, then
  // entropy-coded data with a stuffed byte, a restart marker and fill bytes.
  const std::string head = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x08, 0x01, 0xFF, 0xD9, 0xFF, 0xD9, 0x02});
  const std::string scan = bytes({0xFF, 0xDA, 0x00, 0x04, 0xFF, 0xD9});
  const std::string entropy = bytes({0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xFF});
  const std::string end = bytes({0xFF, 0xD9});
  const std::string whole = photo();
  ASSERT_GT(whole.size(), 1000U);

  struct Case {
    const char* name;
    std::string stream;
    bool ends;
  };
  const Case cases[] = {
      {"hand-made stream", head + scan + entropy + end, true},
      {"hand-made without its end", head + scan + entropy, false},
      {"end only inside segments", head + scan, false},
      {"a whole photo", whole, true},
      {"a photo cut in half", whole.substr(0, whole.size() / 2), false},
      {"a photo cut before its end marker", whole.substr(0, whole.size() - 2), false},
      {"a photo missing its last byte", whole.substr(0, whole.size() - 1), false},
  };
  for (const Case& c : cases) {
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{4096}, c.stream.size()}) {
      EXPECT_EQ(sawEndFedInPieces(c.stream, piece), c.ends) << c.name << ", pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace quorvel::pdf
