/*
 * Checks trimming and code-point counting over a table of inputs, and constant-time equality on
 * equal, differing, length-mismatched and case-differing pairs.
 */
#include "text/text_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorix_telu {
namespace {

TEST(TextRules, TrimAndCount) {
  const struct {
    std::string in, out;
    std::size_t points;
  } cases[] = {
      {"  1234  ", "1234", 4},
      {"\t\n\v\f\r 12 34\u0085\u00a0", "12 34", 5},
      {"\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000x\u3000", "x", 1},
      {"\u200bx", "\u200bx", 2},  // zero-width space is not White_Space
      {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9", 2},
      {"   ", "", 0},
  };
  for (const auto& c : cases) {
    const auto trimmed = trim_unicode_whitespace(c.in);
    EXPECT_EQ(trimmed, c.out) << c.in;
    // Points are counted after trimming, so the kept zero-width space before x makes 2, and the
    // two two-byte accented letters make 2.
    EXPECT_EQ(count_code_points(trimmed), c.points) << c.in;
  }
}

TEST(TextRules, ConstantTimeEquals) {
  EXPECT_TRUE(constant_time_equals("", ""));
  EXPECT_TRUE(constant_time_equals("abc", "abc"));
  EXPECT_FALSE(constant_time_equals("abc", "abd"));
  EXPECT_FALSE(constant_time_equals("abc", "ab"));
  EXPECT_FALSE(constant_time_equals("", "a"));
  EXPECT_FALSE(constant_time_equals("Abc", "abc"));
}

}  // namespace
}  // namespace quorix_telu
