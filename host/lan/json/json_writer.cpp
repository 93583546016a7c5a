/*
 * Writes JSON text in one compact form: no white space, strings escaped only where JSON requires
 * it, doubles in a fixed layout, and object keys in the order nlohmann's map holds them.
 * append_json walks a nlohmann value recursively and uses append_json_string and
 * append_json_double for its leaves. JsonRecordWriter appends one object member at a time to its
 * own string, with key() placing the commas.
 */
#include "lan/json/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace quorix_telu {

namespace {

// Bytes of 0x80 and up pass unchanged, so UTF-8 text goes out as it is.
bool needs_escape(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t at = 0; at < text.size();) {
    // Bytes that stand as they are go out in one piece.
    const auto plain_end = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), needs_escape);
    const auto plain = static_cast<std::size_t>(plain_end - text.begin()) - at;
    out.append(text.data() + at, plain);
    at += plain;
    if (at == text.size()) break;
    const char c = text[at++];
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:  // the other control characters
        out += "\\u00";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    }
  }
  out.push_back('"');
}

void append_json_double(std::string& out, double value) {
  // NaN and the infinities have no JSON form and are written as null.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // to_chars in scientific form gives the shortest digits that read back exactly:
  // "-d.ddde±xx". Lay them out again: plain decimals for exponents -5..15, else "de±x".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  // The sign goes out first, so the digit work below sees only the magnitude.
  if (!sci.empty() && sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const auto e_at = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(0, e_at))
    if (c != '.') digits.push_back(c);
  int exp10 = 0;
  // Skips a '+' after the 'e', which from_chars does not accept; it reads a '-' itself.
  std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
  const int length = static_cast<int>(digits.size());
  const int point = exp10 + 1;  // digits before the decimal point
  // Worked cases: 1e2 comes as "1e+02", with digits "1" and point 3, giving "100.0"; 1.25 has
  // digits "125" and point 1, giving "1.25"; 0.5 has point 0, giving "0.5"; 1e-6 has point -5 and
  // falls to "1e-6"; 1e16 has point 17, giving "1e16"; zero gives "0.0".
  if (length <= point && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (0 < point && point <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  } else if (-5 < point && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out += std::to_string(point - 1);
  }
}

void append_json(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    // A discarded value, like a binary one below, is written as null.
    case Type::discarded: out += "null"; break;
    case Type::boolean: out += value.get<bool>() ? "true" : "false"; break;
    // std::to_string writes integers in plain decimal, never with an exponent.
    case Type::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case Type::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Type::number_float: append_json_double(out, value.get<double>()); break;
    case Type::string: append_json_string(out, value.get_ref<const std::string&>()); break;
    case Type::binary: out += "null"; break;
    case Type::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : value) {
        if (!first) out.push_back(',');
        first = false;
        append_json(out, item);
      }
      out.push_back(']');
      break;
    }
    case Type::object: {
      // The object's map orders keys by std::string comparison, which is by unsigned byte.
      out.push_back('{');
      bool first = true;
      for (const auto& [name, item] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, name);
        out.push_back(':');
        append_json(out, item);
      }
      out.push_back('}');
      break;
    }
  }
}

std::string write_json(const nlohmann::json& value) {
  std::string out;
  append_json(out, value);
  return out;
}

// Every member after the first is preceded by a comma; the first key written clears first_.
void JsonRecordWriter::key(std::string_view name) {
  if (!first_) out_.push_back(',');
  first_ = false;
  append_json_string(out_, name);
  out_.push_back(':');
}

JsonRecordWriter& JsonRecordWriter::text(std::string_view name, std::string_view value) {
  key(name);
  append_json_string(out_, value);
  return *this;
}

JsonRecordWriter& JsonRecordWriter::optional_text(std::string_view name, const std::optional<std::string>& value) {
  // An empty optional writes null rather than leaving the member out.
  if (!value) return null(name);
  return text(name, std::string_view(*value));
}

JsonRecordWriter& JsonRecordWriter::boolean(std::string_view name, bool value) {
  key(name);
  out_ += value ? "true" : "false";
  return *this;
}

JsonRecordWriter& JsonRecordWriter::integer(std::string_view name, std::int64_t value) {
  key(name);
  out_ += std::to_string(value);
  return *this;
}

JsonRecordWriter& JsonRecordWriter::number(std::string_view name, double value) {
  key(name);
  append_json_double(out_, value);
  return *this;
}

JsonRecordWriter& JsonRecordWriter::null(std::string_view name) {
  key(name);
  out_ += "null";
  return *this;
}

JsonRecordWriter& JsonRecordWriter::raw(std::string_view name, std::string_view json_text) {
  key(name);
  // The text is inserted as given, so it must already be one complete JSON value.
  out_ += json_text;
  return *this;
}

std::string JsonRecordWriter::finish() && {
  // Closes the object and moves the text out, so no member may follow.
  out_.push_back('}');
  return std::move(out_);
}

}  // namespace quorix_telu
