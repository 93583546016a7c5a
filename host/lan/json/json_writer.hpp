#pragma once
// Compact JSON text as the LAN server writes it.
//
// write_json: members of every object in ascending order of their keys' UTF-8 bytes,
// integers as integers, every other number as the shortest decimal that reads back as the
// same double ("1.5", "100.0", "1e16", "1e-7"), strings with only the escapes JSON needs.
//
// JsonRecordWriter: a record's members in the order the caller writes them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorix_telu {

std::string write_json(const nlohmann::json& value);
void append_json(std::string& out, const nlohmann::json& value);

// A quoted JSON string: quotation mark, reverse solidus and control characters escaped,
// everything else (UTF-8 included) as it stands.
void append_json_string(std::string& out, std::string_view text);

// Shortest round-trip form of a double; whole values end in ".0". Non-finite values, which
// no JSON reader produces, are written as null.
void append_json_double(std::string& out, double value);

class JsonRecordWriter {
 public:
  JsonRecordWriter() { out_.push_back('{'); }

  JsonRecordWriter& text(std::string_view name, std::string_view value);
  JsonRecordWriter& optional_text(std::string_view name, const std::optional<std::string>& value);
  JsonRecordWriter& boolean(std::string_view name, bool value);
  JsonRecordWriter& integer(std::string_view name, std::int64_t value);
  JsonRecordWriter& number(std::string_view name, double value);
  JsonRecordWriter& null(std::string_view name);
  // `json_text` must already be valid JSON.
  JsonRecordWriter& raw(std::string_view name, std::string_view json_text);

  std::string finish() &&;

 private:
  void key(std::string_view name);
  std::string out_;
  bool first_ = true;
};

}  // namespace quorix_telu
