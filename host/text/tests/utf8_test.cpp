/*
 * Checks utf8::is_valid against well-formed sequences up to U+10FFFF and against overlong,
 * surrogate, out-of-range, truncated, impossible-lead and stray-continuation bytes.
 */
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace quorix_telu {
namespace {

TEST(Utf8, AcceptsWellFormedAndRefusesTheRest) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"ascii", true},
      {"\xC3\xA9", true},
      {"\xE2\x80\xA2", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xC3", false},
      {"\xFF", false},
      {"a\x80", false},
  };
  // PrintToString shows a failing input with its raw bytes escaped.
  for (const auto& [text, valid] : cases) EXPECT_EQ(utf8::is_valid(text), valid) << ::testing::PrintToString(text);
}

}  // namespace
}  // namespace quorix_telu
