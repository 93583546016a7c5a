#pragma once
// A fast reader of JSON text for the large documents the phone and the desktop write. It
// takes what the library reader (json_reader.hpp) takes, to the same values, and hands them to
// a FlatJsonBuilder; but it has no words for faults, and leaves rare forms (a byte-order mark,
// a number too large or too small for a double) to the library. When it answers false, the
// caller asks the library reader, which reads the text again and words any refusal.

#include <string_view>

#include "lan/json/flat_json_builder.hpp"

namespace quorix_telu {

enum class JsonTextEnd {
  after_first_value,  // a request body: whatever follows the first value is not examined
  only_value,         // a stored text: white space may follow the value, nothing else
};

// True when `text` holds a value the way `end` asks and `out` now holds it; false otherwise
// (then `out` holds a part of it and is to be dropped).
bool fast_read_json(std::string_view text, JsonTextEnd end, FlatJsonBuilder& out);

}  // namespace quorix_telu
