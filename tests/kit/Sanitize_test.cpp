#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "QuorvelKit/ExportBundle.h"
#include "support/Unicode.h"

namespace quorvel {
namespace {

std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(SanitizeTest, Cases) {
  const struct {
    std::string name;
    std::string sanitized;
  } cases[] = {
      {"", "Export"},
      {"   ", "Export"},
      {" \u3000\u00A0\u2009", "Export"},  // ideographic, no-break and thin spaces
      {"\t \u3000", "-"},                 // a tab is a control character: replaced first
      {"Case 12/7: Lot?", "Case 12-7- Lot-"},
      {"/", "-"},
      {"//", "--"},
      {"/etc/passwd", "-etc-passwd"},
      {"../..", "..-.."},
      {"..", "Export"},
      {".", "Export"},
      {"  ..  ", "Export"},
      {"...", "..."},
      {"a\\b:c?d%e*f|g\"h<i>j", "a-b-c-d-e-f-g-h-i-j"},
      {"line\nbreak", "line-break"},
      {"crlf\r\nend", "crlf-end"},  // one character, one hyphen
      {"a\u2028b\u2029c\u0085d\x0B"
       "e\x0C"
       "f",
       "a-b-c-d-e-f"},
      {std::string("nul\0byte", 8), "nul-byte"},
      {"bell\x07", "bell-"},
      {"soft\u00ADhyphen", "soft-hyphen"},  // Cf
      {"\u200Bzero width", "-zero width"},
      {"  padded  ", "padded"},
      {"\tTabbed\t", "-Tabbed-"},
      {" /lead", "-lead"},  // replaced before trimming: the hyphen stays
      {"Zoë — résumé", "Zoë — résumé"},
      {"e\u0301t\u00E9", "e\u0301t\u00E9"},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467 family", "\U0001F468\u200D\U0001F469\u200D\U0001F467 family"},
      {"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",
       "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"},
      {"bad\xFF"
       "byte",
       "bad\uFFFD"
       "byte"},
      // A prepended mark holding a slash in its character: still no slash.
      {"x\u0D4E/y", "x-y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExportBundle::sanitize(c.name), c.sanitized) << c.name;
  }
}

TEST(SanitizeTest, CutsAt120CharactersWithoutSplittingOne) {
  const std::string long200 = repeat("a", 196) + ".pdf";
  EXPECT_EQ(ExportBundle::sanitize(long200), repeat("a", 120));  // the extension goes

  // 130 characters of e + combining acute: 120 whole characters survive.
  const std::string accented = ExportBundle::sanitize(repeat("e\u0301", 130));
  EXPECT_EQ(accented, repeat("e\u0301", 80));  // 3 bytes each: 240 bytes
  EXPECT_EQ(detail::graphemes(ExportBundle::sanitize(repeat("\u00E9", 130))).size(), 120u);

  // Trimming happens before the cut: leading blanks do not use up the 120.
  EXPECT_EQ(ExportBundle::sanitize(repeat(" ", 50) + repeat("b", 130)), repeat("b", 120));
}

TEST(SanitizeTest, StaysWithinTheFileSystemNameLimit) {
  // 120 four-byte emoji would take 480 bytes; Linux allows 255 per name.
  const std::string emoji = ExportBundle::sanitize(repeat("\U0001F600", 130));
  EXPECT_EQ(emoji, repeat("\U0001F600", 60));
  EXPECT_EQ(ExportBundle::sanitize(repeat("\u4E2D", 120)), repeat("\u4E2D", 80));

  // One character made of thousands of combining marks is cut at a scalar.
  const std::string huge = ExportBundle::sanitize(std::string("a").append(repeat("\u0301", 10000)));
  EXPECT_LE(huge.size(), 240u);
  EXPECT_EQ(huge.substr(0, 1), "a");
  EXPECT_EQ(huge.size() % 2, 1u);  // "a" + whole two-byte marks
}

TEST(SanitizeTest, NamesNeverLeaveTheFolder) {
  const std::string hostile[] = {"/",
                                 "..",
                                 ".",
                                 "../../etc",
                                 "\n",
                                 "\r\n",
                                 " ",
                                 "",
                                 repeat("x", 10000),
                                 repeat("/..", 3000),
                                 "\x01\x02",
                                 repeat("\u2028", 5),
                                 ". .",
                                 "\xC0\xAF"};
  const std::filesystem::path folder = "/export/root";
  for (const auto& name : hostile) {
    const std::string component = ExportBundle::sanitize(name);
    EXPECT_FALSE(component.empty());
    EXPECT_NE(component, ".");
    EXPECT_NE(component, "..");
    EXPECT_EQ(component.find('/'), std::string::npos);
    EXPECT_EQ(component.find('\0'), std::string::npos);
    EXPECT_LE(component.size(), 240u);
    const auto joined = (folder / component).lexically_normal();
    EXPECT_EQ(joined.parent_path(), folder) << name.substr(0, 40);
  }
}

}  // namespace
}  // namespace quorvel
