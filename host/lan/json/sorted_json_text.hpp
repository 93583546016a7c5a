#pragma once
// The first JSON value of a text, re-written as the compact sorted text of json_writer.hpp,
// without building a tree of values.
//
// Reads exactly as read_json_value does (the same values, refusals, error texts and nesting
// limit, only the first value counts) and gives the same text as write_json of its result,
// at a fraction of the cost: a fast reader (fast_json_reader.hpp) into flat arrays, each
// object's members sorted once when it closes, then one pass of writing. Only what the fast
// reader does not take goes through the library reader, which words the refusals.

#include <optional>
#include <string>
#include <string_view>

namespace quorix_telu {

struct SortedJsonText {
  bool ok = false;
  std::string text;   // set when ok
  std::string error;  // set when !ok
};

SortedJsonText read_json_as_sorted_text(std::string_view text);

// The stored document's text (exactly one value, white space around it allowed, nested less
// than 128 levels deep) as compact sorted text, as write_json of parse_stored_json's value,
// written into the memory of `room`; nothing when it is not such a text.
std::optional<std::string> stored_json_as_sorted_text(std::string_view text, std::string room = {});

// Lets go of the working memory kept between reads.
void release_sorted_text_memory();

}  // namespace quorix_telu
