/*
 * Reads JSON text in one forward pass with a cursor and hands each value to a FlatJsonBuilder as
 * soon as it is recognised. value() dispatches on the first byte to object(), array(), string(),
 * literal() or number(), and these recurse through value() for nested contents. Nesting is bounded
 * by the builder, whose start_object and start_array refuse past its limit. Strings without
 * escapes go over as views of the input. Strings with escapes are decoded into one reused buffer,
 * which the builder's keep copies before the next string overwrites it. Any failure returns false
 * at once and leaves the builder partly filled.
 */
#include "lan/json/fast_json_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "lan/json/json_text_bytes.hpp"
#include "text/utf8.hpp"

namespace quorix_telu {
namespace {

using json_bytes::has_special_byte;
using json_bytes::is_digit;

// The value of one hexadecimal digit of either case, or -1 for any other byte, which hex4 takes as
// a refusal.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes a code point as one to four UTF-8 bytes chosen by its range; e.g. 0xE9 gives 0xC3 0xA9
// (0xC0|3, then 0x80|0x29).
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

class FastReader {
 public:
  FastReader(std::string_view text, FlatJsonBuilder& out) : text_(text), at_(0), out_(out) {}

  bool read(JsonTextEnd end) {
    // A leading 0xEF is taken as the start of a byte-order mark and left to the library reader,
    // which the caller asks after a false answer.
    if (!text_.empty() && static_cast<unsigned char>(text_.front()) == 0xEF) return false;  // a byte-order mark
    skip_blanks();
    if (!value()) return false;
    if (end == JsonTextEnd::after_first_value) return true;
    skip_blanks();
    // A stored text may be followed only by blanks.
    return at_ == text_.size();
  }

 private:
  bool more() const { return at_ < text_.size(); }
  char peek() const { return text_[at_]; }

  // Skips only the four JSON white-space bytes; any other byte, a form feed included, stops it.
  void skip_blanks() {
    while (more()) {
      const char c = peek();
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++at_;
    }
  }

  // On success every branch leaves at_ just past the whole value. Any first byte that names no
  // other kind goes to number(), which refuses what is neither a digit nor '-'.
  bool value() {
    if (!more()) return false;
    switch (peek()) {
      case '{': return object();
      case '[': return array();
      case '"': {
        std::string_view text;
        if (!string(text)) return false;
        out_.string(text);
        return true;
      }
      case 't':
        if (!literal("true")) return false;
        out_.boolean(true);
        return true;
      case 'f':
        if (!literal("false")) return false;
        out_.boolean(false);
        return true;
      case 'n':
        if (!literal("null")) return false;
        out_.null();
        return true;
      default: return number();
    }
  }

  bool literal(std::string_view word) {
    // substr clips at the end of the text, so a truncated word such as "tru" simply compares
    // unequal.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool object() {
    // start_object runs before any member, so nesting past the limit stops the read at once.
    ++at_;
    if (!out_.start_object()) return false;
    skip_blanks();
    if (more() && peek() == '}') {
      ++at_;
      out_.end_object();
      return true;
    }
    for (;;) {
      // Each member must open with a quoted name; a trailing comma as in {"a":1,} fails here
      // because '}' is not '"'.
      if (!more() || peek() != '"') return false;
      std::string_view name;
      if (!string(name)) return false;
      out_.key(name);
      skip_blanks();
      if (!more() || peek() != ':') return false;
      ++at_;
      skip_blanks();
      if (!value()) return false;
      skip_blanks();
      if (!more()) return false;
      // The separator is consumed whatever it is; only '}' or ',' is accepted.
      const char next = text_[at_++];
      if (next == '}') {
        out_.end_object();
        return true;
      }
      if (next != ',') return false;
      skip_blanks();
    }
  }

  bool array() {
    ++at_;
    if (!out_.start_array()) return false;
    skip_blanks();
    if (more() && peek() == ']') {
      ++at_;
      out_.end_array();
      return true;
    }
    for (;;) {
      // An empty slot, as in [1,,2] or [1,], fails here because number() refuses ',' and ']'.
      if (!value()) return false;
      skip_blanks();
      if (!more()) return false;
      const char next = text_[at_++];
      if (next == ']') {
        out_.end_array();
        return true;
      }
      if (next != ',') return false;
      skip_blanks();
    }
  }

  // A text without escapes is handed out as it stands in the input; one with escapes is
  // decoded into `decoded_`. Either stays valid until the next call.
  bool string(std::string_view& result) {
    ++at_;
    const std::size_t start = at_;
    while (more()) {
      // Eight plain ASCII bytes at a time, while there are that many.
      while (text_.size() - at_ >= 8) {
        std::uint64_t eight;
        std::memcpy(&eight, text_.data() + at_, 8);
        // has_special_byte flags quotes, backslashes, control bytes and bytes of 0x80 and up, so
        // those are then checked one at a time.
        if (has_special_byte(eight)) break;
        at_ += 8;
      }
      if (!more()) break;
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        // With no escape met, the result is a view of the input itself, which
        // FlatJsonBuilder::keep recognises by its address and stores without copying.
        result = text_.substr(start, at_ - start);
        ++at_;
        return true;
      }
      if (c == '\\') break;
      if (!plain_character()) return false;
    }
    // From the first backslash on, the text is rebuilt in decoded_: the plain prefix is copied
    // once, then escapes are decoded and plain pieces appended. This line is also reached when the
    // input ends inside the text; the loop below then does not run, and the result is false.
    decoded_.assign(text_.substr(start, at_ - start));
    while (more()) {
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++at_;
        // A view of decoded_ that is valid only until the next string is read.
        result = decoded_;
        return true;
      }
      if (c == '\\') {
        if (!escape()) return false;
        continue;
      }
      const std::size_t from = at_;
      if (!plain_character()) return false;
      decoded_.append(text_.substr(from, at_ - from));
    }
    return false;
  }

  // One character that stands for itself in a text: no control character, valid UTF-8.
  bool plain_character() {
    const auto c = static_cast<unsigned char>(peek());
    // Raw bytes below 0x20 are refused inside a text; they must come escaped.
    if (c < 0x20) return false;
    if (c < 0x80) {
      ++at_;
      return true;
    }
    const std::size_t length = utf8::sequence_length(text_, at_);
    at_ += length;
    // A zero length means the bytes at at_ do not form a valid UTF-8 sequence; at_ then stays put
    // and the text fails.
    return length != 0;
  }

  bool hex4(std::uint32_t& code_unit) {
    // Four bytes must remain. at_ moves with each digit, so a bad digit stops it partway, but the
    // whole read fails then anyway.
    if (text_.size() - at_ < 4) return false;
    code_unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(text_[at_++]);
      if (digit < 0) return false;
      code_unit = code_unit * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  bool escape() {
    ++at_;
    if (!more()) return false;
    const char kind = text_[at_++];
    switch (kind) {
      case '"': decoded_.push_back('"'); return true;
      case '\\': decoded_.push_back('\\'); return true;
      case '/': decoded_.push_back('/'); return true;
      case 'b': decoded_.push_back('\b'); return true;
      case 'f': decoded_.push_back('\f'); return true;
      case 'n': decoded_.push_back('\n'); return true;
      case 'r': decoded_.push_back('\r'); return true;
      case 't': decoded_.push_back('\t'); return true;
      case 'u': break;
      default: return false;
    }
    std::uint32_t unit = 0;
    if (!hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate alone
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      std::uint32_t low = 0;
      if (text_.substr(at_, 2) != "\\u") return false;
      at_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(decoded_, unit);
    return true;
  }

  // Integers without fraction or exponent that fit 64 bits stay integers (unsigned unless
  // negative); every other number is a double.
  bool number() {
    const std::size_t start = at_;
    // start keeps the '-', so the double path below reads the sign itself.
    const bool negative = peek() == '-';
    if (negative) ++at_;
    if (!more()) return false;
    // A leading zero takes one digit only, so "012" ends the number after "0" and the caller meets
    // the '1'.
    if (peek() == '0') {
      ++at_;
    } else if (is_digit(peek())) {
      while (more() && is_digit(peek())) ++at_;
    } else {
      return false;
    }
    bool integral = true;
    if (more() && peek() == '.') {
      integral = false;
      ++at_;
      if (!more() || !is_digit(peek())) return false;
      while (more() && is_digit(peek())) ++at_;
    }
    if (more() && (peek() == 'e' || peek() == 'E')) {
      integral = false;
      ++at_;
      if (more() && (peek() == '+' || peek() == '-')) ++at_;
      if (!more() || !is_digit(peek())) return false;
      while (more() && is_digit(peek())) ++at_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    if (integral) {
      std::uint64_t magnitude = 0;
      // The digits without the sign are read as a magnitude; a value above 18446744073709551615
      // makes from_chars fail, and the number becomes a double instead.
      const auto read = std::from_chars(first + (negative ? 1 : 0), last, magnitude);
      if (read.ec == std::errc() && read.ptr == last) {
        constexpr std::uint64_t kLowest = std::uint64_t(1) << 63;  // the magnitude of INT64_MIN
        if (!negative) {
          out_.unsigned_integer(magnitude);
          return true;
        }
        // Negative magnitudes up to 2^63 fit int64; "-9223372036854775808" maps straight to
        // INT64_MIN because negating 2^63 as an int64 would overflow. "-9223372036854775809" falls
        // to the double path.
        if (magnitude <= kLowest) {
          out_.integer(magnitude == kLowest ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(magnitude));
          return true;
        }
      }
    }
    double real = 0;
    const auto read = std::from_chars(first, last, real);
    // Out of range (too large, or too small and not zero): the library's business.
    if (read.ec != std::errc() || read.ptr != last || !std::isfinite(real)) return false;
    out_.real(real);
    return true;
  }

  // text_ is the whole input, and at_ is the index of the next unread byte; decoded_ keeps its
  // allocation from one escaped string to the next.
  std::string_view text_;
  std::size_t at_;
  FlatJsonBuilder& out_;
  std::string decoded_;
};

}  // namespace

bool fast_read_json(std::string_view text, JsonTextEnd end, FlatJsonBuilder& out) {
  return FastReader(text, out).read(end);
}

}  // namespace quorix_telu
