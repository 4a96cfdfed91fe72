/*
 * Drives detail::cleanMessageText through a table of raw strings. Placeholder and replacement
 * characters, and ill-formed UTF-8 bytes, are removed wherever they appear. Unicode white space is
 * trimmed only at the ends, and a zero-width space is not white space. A string with nothing left
 * becomes nullopt.
 */
#include "source/MessageText.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::string_literals;

TEST(CleanMessageTextTest, DropsPlaceholdersAndTrimsUnicodeWhiteSpace) {
  const struct {
    const char* name;
    std::string raw;
    std::optional<std::string> expected;
  } cases[] = {
      {"plain", "Hello", "Hello"},
      {"attachment placeholders", "\uFFFC\uFFFCIt’s a lovely day!", "It’s a lovely day!"},
      {"placeholders between words", "\uFFFCtest 1\uFFFCtest 2 \uFFFCtest 3", "test 1test 2 test 3"},
      {"replacement characters", "a\uFFFDb", "ab"},
      {"ill-formed UTF-8 goes with them",
       "a\xFF"
       "b\xC3",
       "ab"},
      {"ASCII blanks and line breaks", " \t\r\n Hi there \n\n", "Hi there"},
      {"inner white space kept", "line one\n\nline two", "line one\n\nline two"},
      {"Unicode spaces and separators", "\u00A0\u2003\u2028Hi\u3000\u2029\u0085", "Hi"},
      {"blank exposed by a removed placeholder", " \uFFFC Hi \uFFFC ", "Hi"},
      {"zero-width space is not white space", "\u200BHi", "\u200BHi"},
      {"only placeholders", "\uFFFC\uFFFC", std::nullopt},
      {"only blanks", " \n\t", std::nullopt},
      {"empty", "", std::nullopt},
      {"emoji", "  👍🏽  ", "👍🏽"},
  };
  // Each case's name goes with its failure, so a mismatch points at the case.
  for (const auto& c : cases) {
    EXPECT_EQ(detail::cleanMessageText(c.raw), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quorvel
