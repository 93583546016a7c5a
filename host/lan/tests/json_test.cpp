#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "lan/json_reader.hpp"
#include "lan/json_writer.hpp"

namespace quorix_telu {
namespace {

std::string roundtrip(std::string_view text) {
  const auto read = read_json_value(text);
  EXPECT_TRUE(read.ok) << read.error;
  return write_json(read.value);
}

TEST(JsonWriter, RewritesValuesInCanonicalForm) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
      {R"({"z":0,"é":0,"Z":0,"ab":0,"a":0})", R"({"Z":0,"a":0,"ab":0,"z":0,"é":0})"},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {"1.50", "1.5"},
      {"1e2", "100.0"},
      {"1.0", "1.0"},
      {"-0.0", "-0.0"},
      {"0.1", "0.1"},
      {"1200", "1200"},
      {"1200.0", "1200.0"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"1e15", "1000000000000000.0"},
      {"1e16", "1e16"},
      {"1.5e16", "1.5e16"},
      {"1e-5", "0.00001"},
      {"1e-6", "1e-6"},
      {"1.25e-7", "1.25e-7"},
      {"1e-400", "0.0"},
      {"289540.57392592827", "289540.5739259283"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"[1, 2 ,{\"x\" : null}]", "[1,2,{\"x\":null}]"},
      {R"("a\"b\\c\/d\u0001\u001f\u007f\t")", "\"a\\\"b\\\\c/d\\u0001\\u001f\x7f\\t\""},
      {R"("\b\f\n\r")", R"("\b\f\n\r")"},
      {R"("\u00e9\ud83d\ude00")", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"{\"a\":1}{\"b\":2}", "{\"a\":1}"},
      {"\xEF\xBB\xBF{\"a\":true}", "{\"a\":true}"},
      {"[] trailing garbage", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(roundtrip(c.in), c.out) << c.in;
}

TEST(JsonWriter, DoublesAreShortestAndRoundTrip) {
  std::mt19937_64 rng(42);
  for (int i = 0; i < 200000; ++i) {
    double value;
    const std::uint64_t bits = rng();
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    std::string text;
    append_json_double(text, value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    // Whole values written in plain form keep a fraction mark, so they read back as doubles.
    EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
  }
}

TEST(JsonRecordWriter, KeepsDeclaredOrderAndNulls) {
  JsonRecordWriter w;
  w.text("zeta", "x").boolean("alpha", true).optional_text("none", std::nullopt).integer("n", 8787);
  EXPECT_EQ(std::move(w).finish(), R"({"zeta":"x","alpha":true,"none":null,"n":8787})");
}

TEST(JsonReader, RefusesWithOneLineTextsThatNeverQuoteTheInput) {
  const char* bad[] = {
      "",
      "   ",
      "{\"a\":",
      "{\"a\" 1}",
      "[1,]",
      "tru\x01secretbytes",
      "{\"k\":\"secret\x01\"}",
      "\"secret\xFF\"",
      "\"\\ud800secret\"",
      "1E400",
      "-1E400",
      "{secret}",
      "nul",
  };
  for (const char* text : bad) {
    const auto read = read_json_value(text);
    EXPECT_FALSE(read.ok) << text;
    EXPECT_FALSE(read.error.empty()) << text;
    EXPECT_EQ(read.error.find('\n'), std::string::npos);
    EXPECT_EQ(read.error.find("secret"), std::string::npos) << read.error;
    EXPECT_EQ(read.error.find("last read"), std::string::npos) << read.error;
    EXPECT_EQ(read.error.find("json.exception"), std::string::npos) << read.error;
  }
}

TEST(JsonReader, NestingLimitIs128Levels) {
  const auto nested = [](std::size_t levels, char open, char close) {
    return std::string(levels, open) + std::string(levels, close);
  };
  EXPECT_TRUE(read_json_value(nested(127, '[', ']')).ok);
  EXPECT_FALSE(read_json_value(nested(128, '[', ']')).ok);
  EXPECT_FALSE(read_json_value(nested(200000, '[', ']')).ok);

  std::string objects;
  for (int i = 0; i < 127; ++i) objects += "{\"a\":";
  objects += "1" + std::string(127, '}');
  EXPECT_TRUE(read_json_value(objects).ok);
  EXPECT_FALSE(read_json_value("{\"b\":" + objects + "}").ok);
}

TEST(JsonReader, NotesRepeatedTopLevelKeysOnly) {
  const auto read = read_json_value(R"({"code":"1","x":{"pin":1,"pin":2},"code":"2"})");
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.repeated_top_keys, std::set<std::string>{"code"});
  EXPECT_EQ(read.value["code"], "2");
}

}  // namespace
}  // namespace quorix_telu
