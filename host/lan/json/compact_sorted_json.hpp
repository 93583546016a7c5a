#pragma once
// Whether a JSON text is already the compact sorted text that read_json_as_sorted_text would
// make of it (json_writer.hpp's form: no white space, every object's keys in ascending byte
// order and each once, only the escapes the writer uses, numbers as the writer writes them).
// The phone sends its document so; then one checking pass, with no values gathered and no text
// written, stands for the whole re-writing, and the text is stored as it came.

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorix_telu {

// The length of the first value of `text` when it opens with one in that form: its first
// `length` bytes are then exactly what read_json_as_sorted_text(text) gives. Nothing when it
// does not (any other spelling, or no valid JSON at all): the full reader decides then.
std::optional<std::size_t> compact_sorted_length(std::string_view text);

}  // namespace quorix_telu
