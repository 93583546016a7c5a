#include "lan/json/compact_sorted_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "lan/json/json_reader.hpp"
#include "lan/json/json_text_bytes.hpp"
#include "lan/json/json_writer.hpp"
#include "text/utf8.hpp"

namespace quorix_telu {
namespace {

using json_bytes::has_special_byte;
using json_bytes::is_digit;

// Reads one value in the writer's form, or stops at the first byte that is not (then the
// text may still be valid JSON, only spelled otherwise).
class CompactSortedCheck {
 public:
  explicit CompactSortedCheck(std::string_view text) : text_(text) {}

  std::optional<std::size_t> run() {
    if (!value(0)) return std::nullopt;
    return at_;
  }

 private:
  bool more() const { return at_ < text_.size(); }
  bool next_is(char c) const { return at_ < text_.size() && text_[at_] == c; }

  bool value(std::size_t depth) {
    if (!more()) return false;
    switch (text_[at_]) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': {
        bool escaped = false;
        return string(escaped);
      }
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }

  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool object(std::size_t depth) {
    if (depth >= kJsonMaxDepth) return false;  // the reader's refusal, worded by it
    ++at_;
    if (next_is('}')) {
      ++at_;
      return true;
    }
    std::string_view previous;
    for (bool first = true;; first = false) {
      if (!next_is('"')) return false;
      const std::size_t start = at_ + 1;
      bool escaped = false;
      if (!string(escaped) || escaped) return false;  // a key with escapes is left to the reader
      const std::string_view key = text_.substr(start, at_ - 1 - start);
      // Strictly ascending: a repeated key, which the reader drops, fails here too.
      if (!first && !ascending(previous, key)) return false;
      previous = key;
      if (!next_is(':')) return false;
      ++at_;
      if (!value(depth)) return false;
      if (!more()) return false;
      const char after = text_[at_++];
      if (after == '}') return true;
      if (after != ',') return false;
    }
  }

  // previous < key, by unsigned bytes; told by the first byte when it differs, as it mostly does
  // between neighbouring keys, without a call to compare the rest.
  static bool ascending(std::string_view previous, std::string_view key) {
    if (!previous.empty() && !key.empty() && previous.front() != key.front())
      return static_cast<unsigned char>(previous.front()) < static_cast<unsigned char>(key.front());
    return previous < key;
  }

  bool array(std::size_t depth) {
    if (depth >= kJsonMaxDepth) return false;
    ++at_;
    if (next_is(']')) {
      ++at_;
      return true;
    }
    for (;;) {
      if (!value(depth)) return false;
      if (!more()) return false;
      const char after = text_[at_++];
      if (after == ']') return true;
      if (after != ',') return false;
    }
  }

  // A text whose escapes are the writer's own: \" \\ \b \f \n \r \t, and \u00xx (lower-case
  // digits) for the other control characters; everything else stands for itself.
  bool string(bool& escaped) {
    ++at_;
    for (;;) {
      while (text_.size() - at_ >= 8) {
        std::uint64_t eight;
        std::memcpy(&eight, text_.data() + at_, 8);
        if (has_special_byte(eight)) break;
        at_ += 8;
      }
      if (!more()) return false;
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        escaped = true;
        if (!escape()) return false;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++at_;
      } else {
        const std::size_t length = utf8::sequence_length(text_, at_);
        if (length == 0) return false;
        at_ += length;
      }
    }
  }

  bool escape() {
    if (text_.size() - at_ < 2) return false;
    const char kind = text_[at_ + 1];
    at_ += 2;
    switch (kind) {
      case '"':
      case '\\':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': return true;
      case 'u': break;
      default: return false;  // "\/" reads as "/", which the writer leaves bare
    }
    if (text_.size() - at_ < 4 || text_.substr(at_, 2) != "00") return false;
    const auto hex = [](char h) { return is_digit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : -1; };
    const int high = hex(text_[at_ + 2]);
    const int low = hex(text_[at_ + 3]);
    if (high < 0 || high > 1 || low < 0) return false;
    const int code = high * 16 + low;
    // The writer's short escapes stand for these.
    if (code == '\b' || code == '\f' || code == '\n' || code == '\r' || code == '\t') return false;
    at_ += 4;
    return true;
  }

  // Integers as the writer writes them are their own decimal digits (not "-0", and within 64
  // bits, else the reader makes them doubles); any other number must read exactly as the
  // writer writes its double.
  bool number() {
    const std::size_t start = at_;
    const bool negative = next_is('-');
    if (negative) ++at_;
    if (!more() || !is_digit(text_[at_])) return false;
    if (text_[at_] == '0') {
      ++at_;
    } else {
      while (more() && is_digit(text_[at_])) ++at_;
    }
    bool integral = true;
    if (next_is('.')) {
      integral = false;
      ++at_;
      if (!more() || !is_digit(text_[at_])) return false;
      while (more() && is_digit(text_[at_])) ++at_;
    }
    if (next_is('e') || next_is('E')) {
      integral = false;
      ++at_;
      if (next_is('+') || next_is('-')) ++at_;
      if (!more() || !is_digit(text_[at_])) return false;
      while (more() && is_digit(text_[at_])) ++at_;
    }
    const std::string_view literal = text_.substr(start, at_ - start);
    if (integral) return integer_in_writer_form(literal, negative);
    if (is_shortest_plain_decimal(literal.substr(negative ? 1 : 0))) return true;
    double real = 0;
    const auto read = std::from_chars(literal.data(), literal.data() + literal.size(), real);
    if (read.ec != std::errc() || read.ptr != literal.data() + literal.size() || !std::isfinite(real)) return false;
    written_.clear();
    append_json_double(written_, real);
    return written_ == literal;
  }

  // Whether `literal`, digits with a point and no exponent (as number() read it), is spelled as
  // the writer spells its value, told from its digits alone (most amounts are): a decimal of at
  // most 15 significant digits is the only one of at most 15 that reads as its double, so it is
  // that double's shortest spelling, laid out plainly when its point is where the writer keeps
  // plain decimals (at most 4 zeros after "0.", at most 16 digits before the point). A fraction
  // ending in 0 is the writer's only for a whole number ("100.0"). Any other literal is left to
  // the writer itself.
  static bool is_shortest_plain_decimal(std::string_view literal) {
    constexpr std::size_t kExactDigits = 15;
    const std::size_t point = literal.find('.');
    if (point == std::string_view::npos || literal.find_first_of("eE") != std::string_view::npos) return false;
    const std::string_view whole = literal.substr(0, point);
    const std::string_view fraction = literal.substr(point + 1);
    if (fraction.back() == '0') {
      if (fraction != "0") return false;
      return whole.size() <= kExactDigits;  // a whole number, at most 15 digits with its zeros
    }
    if (whole != "0") return whole.size() + fraction.size() <= kExactDigits;
    const std::size_t zeros = fraction.find_first_not_of('0');
    return zeros <= 4 && fraction.size() - zeros <= kExactDigits;
  }

  static bool integer_in_writer_form(std::string_view literal, bool negative) {
    if (negative) literal.remove_prefix(1);
    std::uint64_t magnitude = 0;
    const auto read = std::from_chars(literal.data(), literal.data() + literal.size(), magnitude);
    if (read.ec != std::errc() || read.ptr != literal.data() + literal.size()) return false;
    if (!negative) return true;
    constexpr std::uint64_t kLowest = std::uint64_t(1) << 63;  // the magnitude of INT64_MIN
    return magnitude != 0 && magnitude <= kLowest;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string written_;
};

}  // namespace

std::optional<std::size_t> compact_sorted_length(std::string_view text) { return CompactSortedCheck(text).run(); }

}  // namespace quorix_telu
