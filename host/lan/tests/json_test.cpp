#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lan/json/compact_sorted_json.hpp"
#include "lan/json/fast_json_reader.hpp"
#include "lan/json/flat_json_builder.hpp"
#include "lan/json/json_reader.hpp"
#include "lan/json/json_writer.hpp"
#include "lan/json/sorted_json_text.hpp"
#include "lan/json/stored_json.hpp"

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

// Forms the fast reader leaves to the library on purpose: a byte-order mark, and a number too
// small for a double that the library reads as 0.
bool left_to_the_library(const std::string& text) {
  return text.starts_with("\xEF\xBB\xBF") || text.find("e-400") != std::string::npos;
}

// The tree-less path must give what reading into a tree and writing it gives, byte for byte,
// and refuse what the tree reader refuses with the same text; so must the stored document's
// reading, which takes one value alone. The fast reader never takes what the library refuses,
// and takes everything else alone but the forms above. True when the text was read.
bool expect_same_as_tree(const std::string& text) {
  const auto tree = read_json_value(text);
  const auto flat = read_json_as_sorted_text(text);
  EXPECT_EQ(flat.ok, tree.ok) << text;
  if (tree.ok) {
    EXPECT_EQ(flat.text, write_json(tree.value)) << text;
  } else {
    EXPECT_EQ(flat.error, tree.error) << text;
  }

  FlatJsonBuilder fast;
  fast.reset(text);
  const bool fast_took = fast_read_json(text, JsonTextEnd::after_first_value, fast);
  if (!tree.ok) {
    EXPECT_FALSE(fast_took) << text;
  } else if (!left_to_the_library(text)) {
    EXPECT_TRUE(fast_took) << text;
  }

  // A text the checker passes is, up to the length it gives, what the reader would write; and
  // what the reader writes passes the checker whole (keys with escapes are left to the reader).
  if (const auto length = compact_sorted_length(text)) {
    EXPECT_TRUE(tree.ok) << text;
    if (tree.ok) {
      EXPECT_EQ(text.substr(0, *length), write_json(tree.value)) << text;
    }
  }
  if (tree.ok && tree.value.is_structured()) {
    const std::string written = write_json(tree.value);
    if (written.find('\\') == std::string::npos) {
      EXPECT_EQ(compact_sorted_length(written), written.size()) << text;
    }
  }

  const auto stored_tree = parse_stored_json(text);
  const auto stored = stored_json_as_sorted_text(text);
  EXPECT_EQ(stored.has_value(), stored_tree.has_value()) << text;
  if (stored && stored_tree) {
    EXPECT_EQ(*stored, write_json(*stored_tree)) << text;
  }
  return tree.ok;
}

TEST(SortedJsonText, MatchesTheTreeOnTrickyDocuments) {
  const char* cases[] = {
      R"({"b":{"d":[{"z":1,"y":2},[]],"c":{}},"a":[1,{"b":0,"a":0}]})",
      R"({"a":1,"b":2,"a":3})",
      R"({"a":{"x":1},"a":[1,2],"b":0,"a":{"y":2}})",
      R"({"k":{"k":1,"k":{"k":2,"k":3}},"k":{"k":{"k":4},"k":5}})",
      R"({"z":0,"é":0,"Z":0,"ab":0,"a":0,"":0,"a\u0000":0,"\u00e9":1,"😀":0,"\ud83d\ude00":1})",
      R"({"esc\"aped":"a\"b\\c\/d\u0001\u001f\u007f\t\b\f\n\r","\u0041":"\u00e9"})",
      R"([-0, -0.0, 0.0, 1e16, 1E16, 1e-6, 1e-5, 0.30000000000000004, 1.50, 1e2, 100])",
      R"([18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809])",
      R"([123456789012345678901234567890, -123456789012345678901234567890, 1e-400, 5e-324])",
      R"([1.7976931348623157e308, 289540.57392592827, 1e15, 1.5e16, 12e-1])",
      R"(  {"a" : [ true , false , null ] } trailing)",
      R"({"a":1}{"b":2})",
      "\xEF\xBB\xBF{\"bom\":true}",
      R"("just text")",
      "[]",
      "{}",
      "42",
      // refused, with the reader's own texts
      "",
      "   ",
      "1E400",
      "-1E400",
      R"({"a":1E400})",
      R"({"a":)",
      R"({"a" 1})",
      "[1,]",
      R"("\ud800")",
      "\"bad\xFF\"",
      "{\"k\":\"ctl\x01\"}",
      "nul",
  };
  for (const char* text : cases) expect_same_as_tree(text);
  // A large object (sorted another way than a small one), its keys backwards, some repeated.
  std::string wide = "{";
  for (int i = 60; i >= 0; --i) wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  for (int i = 0; i < 60; i += 7) wide += "\"k" + std::to_string(i) + "\":[" + std::to_string(i) + "],";
  wide.back() = '}';
  expect_same_as_tree(wide);
  expect_same_as_tree(std::string(127, '[') + std::string(127, ']'));
  expect_same_as_tree(std::string(128, '[') + std::string(128, ']'));
  expect_same_as_tree(std::string(200000, '{'));
  // White space around a stored value is allowed; anything else after it is not.
  for (const char* text : {" {\"a\":1}\n\t", "{\"a\":1} x", "{}{}", "[1] ,"}) expect_same_as_tree(text);
  // The library's input ends at a NUL: a value followed by one and more bytes is taken as it does.
  expect_same_as_tree(std::string("7\0\x19", 3));
  expect_same_as_tree(std::string("{\"a\":1}\0junk", 12));
}

// The phone sends its document compact and sorted: such a text passes as it stands, escapes in
// values and every number form the writer uses included; any other spelling of the same value
// is left to the reader, which writes it anew.
TEST(CompactSortedText, PassesOnlyTheWritersOwnSpelling) {
  const char* const passed[] = {
      "{}",
      "[]",
      R"({"":0,"A":[],"a":{},"ab":true,"b":false,"é":"😀"})",
      R"({"t":"q\"b\\s/ \b\f\n\r\t\u0000\u001f\u000b é"})",
      R"({"n":[0,-1,18446744073709551615,-9223372036854775808,1.5,-0.25,100.0,-0.0,1e16,1e-6,1.5e-7]})",
      R"({"invoices":[{"id":"inv-1","lines":[{"price":340,"qty":1.5}],"total":1250.5}],"version":1})",
  };
  for (const std::string text : passed) {
    EXPECT_EQ(compact_sorted_length(text), text.size()) << text;
    EXPECT_EQ(compact_sorted_length(text + " trailing"), text.size()) << text;
  }
  const char* const left_to_the_reader[] = {
      R"( {"a":1})",                // white space before,
      R"({"a": 1})",                // between tokens,
      R"({"a":1 })",                //
      R"({"b":1,"a":2})",           // keys out of order,
      R"({"a":1,"a":2})",           // a key twice,
      R"({"ab":1,"a":2})",          // a prefix after its longer key,
      R"({"a\"":1})",               // a key with an escape,
      R"(["\/"])",                  // an escape the writer does not use,
      R"(["\u00e9"])",              //
      R"(["\u001F"])",              // hexadecimal digits in upper case,
      R"(["\u000a"])",              // a long escape for a short one,
      R"(["\u007f"])",              //
      R"([1.50])",                  // numbers spelled otherwise,
      R"([1e2])",                   //
      R"([1E16])",                  //
      R"([1e+16])",                 //
      R"([-0])",                    //
      R"([0.1e1])",                 //
      R"([18446744073709551616])",  // beyond 64 bits: a double
      R"([-9223372036854775809])",  //
      R"([1e400])",                 // out of range
      "\xEF\xBB\xBF{}",             // a byte-order mark
      R"({"a":)",                   // and texts that are no JSON at all
      "[\"\xFF\"]",
      "[\"\x01\"]",
      "",
  };
  for (const std::string text : left_to_the_reader) EXPECT_EQ(compact_sorted_length(text), std::nullopt) << text;
  // Nesting stops where the reader refuses it, so the reader words the refusal.
  EXPECT_TRUE(compact_sorted_length(std::string(127, '[') + std::string(127, ']')));
  EXPECT_FALSE(compact_sorted_length(std::string(128, '[') + std::string(128, ']')));
}

// Decimals around the edges of the writer's plain layout and of the digits a double keeps: the
// checker passes a literal exactly when the writer spells its value so.
TEST(CompactSortedText, PassesADecimalExactlyWhenTheWriterSpellsItSo) {
  std::vector<std::string> literals = {"0.0",
                                       "-0.0",
                                       "100.0",
                                       "1.5",
                                       "0.1",
                                       "0.00001",
                                       "0.000001",
                                       "0.00010",
                                       "123456789012345.0",
                                       "1234567890123456.0",
                                       "12345678901234567.0",
                                       "123456789.012345",
                                       "123456789.0123456",
                                       "0.123456789012345",
                                       "0.1234567890123456",
                                       "0.30000000000000004",
                                       "0.3",
                                       "9007199254740993.0",
                                       "1250.50",
                                       "1250.5",
                                       "0.000012345678901234",
                                       "99999999999999.99",
                                       "999999999999999.9",
                                       "1.7976931348623157"};
  std::mt19937_64 rng(20261217);
  for (int i = 0; i < 20000; ++i) {
    // Up to 18 digits, the point anywhere among them, sometimes zeros first after "0.".
    const int whole = static_cast<int>(rng() % 17);
    const int fraction = 1 + static_cast<int>(rng() % 18);
    std::string literal = rng() % 4 == 0 ? "-" : "";
    if (whole == 0) {
      literal += "0";
    } else {
      literal += static_cast<char>('1' + rng() % 9);
      for (int d = 1; d < whole; ++d) literal += static_cast<char>('0' + rng() % 10);
    }
    literal += '.';
    for (int d = 0; d < fraction; ++d) literal += static_cast<char>('0' + (d < 6 && rng() % 2 ? 0 : rng() % 10));
    literals.push_back(literal);
  }
  for (const std::string& literal : literals) {
    const std::string text = "[" + literal + "]";
    const auto tree = read_json_value(text);
    ASSERT_TRUE(tree.ok) << literal;
    const bool writers = write_json(tree.value) == text;
    EXPECT_EQ(compact_sorted_length(text).has_value(), writers) << literal;
  }
}

// Random documents: nesting, keys repeated within an object, escapes, non-ASCII bytes and
// numbers in many literal forms, with white space between the tokens.
class RandomDocument {
 public:
  explicit RandomDocument(std::uint64_t seed) : rng_(seed) {}

  std::string make() {
    std::string out;
    value(out, 0);
    return out;
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  void space(std::string& out) {
    static const char* kSpaces[] = {"", "", "", " ", "\n  ", "\t", "\r\n"};
    out += kSpaces[pick(std::size(kSpaces))];
  }

  void text(std::string& out) {
    static const char* kPieces[] = {
        "a",     "b",      "ab",    "B",     "",          "id",        "é",          R"(\u00e9)", R"(\ud83d\ude00)",
        R"(\")", R"(\\)",  R"(\/)", R"(\n)", R"(\u0001)", R"(\u001F)", R"(z\u0000)", "日本",      "\x7f",
        "total", "totalHT"};
    out.push_back('"');
    const std::size_t pieces = pick(3) + 1;
    for (std::size_t i = 0; i < pieces; ++i) out += kPieces[pick(std::size(kPieces))];
    out.push_back('"');
  }

  void number(std::string& out) {
    static const char* kNumbers[] = {"0",
                                     "-0",
                                     "-0.0",
                                     "1.50",
                                     "1e2",
                                     "1E+2",
                                     "1e-6",
                                     "0.1",
                                     "0.30000000000000004",
                                     "1e16",
                                     "2.5e-7",
                                     "1250.5",
                                     "-3",
                                     "18446744073709551615",
                                     "18446744073709551616",
                                     "-9223372036854775808",
                                     "-9223372036854775809",
                                     "99999999999999999999999",
                                     "1e-400",
                                     "4.9e-324"};
    if (pick(3) == 0) {
      out += kNumbers[pick(std::size(kNumbers))];
      return;
    }
    // A random double, in full or as a mantissa with a random exponent.
    const double any = std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
    char buf[64];
    if (pick(2)) {
      std::snprintf(buf, sizeof buf, "%.17g", any);
    } else {
      std::snprintf(buf, sizeof buf, "%.6fe%d", any, static_cast<int>(pick(61)) - 30);
    }
    out += buf;
  }

  void value(std::string& out, int depth) {
    space(out);
    switch (depth >= 6 ? 4 + pick(5) : pick(9)) {
      case 0:
      case 1:
      case 2: {  // an object, its keys from a small set so that some repeat
        out.push_back('{');
        const std::size_t members = pick(7);
        for (std::size_t i = 0; i < members; ++i) {
          if (i) out.push_back(',');
          space(out);
          text(out);
          space(out);
          out.push_back(':');
          value(out, depth + 1);
        }
        space(out);
        out.push_back('}');
        break;
      }
      case 3: {
        out.push_back('[');
        const std::size_t items = pick(5);
        for (std::size_t i = 0; i < items; ++i) {
          if (i) out.push_back(',');
          value(out, depth + 1);
        }
        out.push_back(']');
        break;
      }
      case 4:
      case 5: number(out); break;
      case 6: text(out); break;
      case 7: out += pick(2) ? "true" : "false"; break;
      default: out += "null"; break;
    }
    space(out);
  }

  std::mt19937_64 rng_;
};

TEST(SortedJsonText, MatchesTheTreeOnRandomDocuments) {
  RandomDocument documents(20261216);
  int read = 0;
  for (int i = 0; i < 3000; ++i) read += expect_same_as_tree(documents.make());
  EXPECT_EQ(read, 3000);  // every generated document is valid JSON
}

}  // namespace
}  // namespace quorix_telu
