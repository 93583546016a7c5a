#pragma once
// The first JSON value of a text, re-written as the compact sorted text of json_writer.hpp,
// without building a tree of values.
//
// Reads exactly as read_json_value does (the same values, refusals, error texts and nesting
// limit, only the first value counts) and gives the same text as write_json of its result,
// at a fraction of the cost: one pass of the reader into flat arrays, each object's members
// sorted once when it closes, then one pass of writing.

#include <string>
#include <string_view>

namespace quorix_telu {

struct SortedJsonText {
  bool ok = false;
  std::string text;   // set when ok
  std::string error;  // set when !ok
};

SortedJsonText read_json_as_sorted_text(std::string_view text);

}  // namespace quorix_telu
