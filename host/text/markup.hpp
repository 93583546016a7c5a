#pragma once
// Escaping of text put into HTML or Pango markup: the five characters that can end a text
// or an attribute value become entities; every other byte passes unchanged.

#include <string>
#include <string_view>

namespace quorix_telu {

inline std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace quorix_telu
