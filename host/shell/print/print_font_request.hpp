#pragma once
// A printed page's request for one face of its print font:
//   /print-fonts/face?family=Segoe%20UI&family=sans-serif&weight=700&style=italic&text=…
// The page names its design's families in order, the weight and style of the face, and every
// character it prints, so that the face it gets back holds only the glyphs of that page.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix_telu {

inline constexpr std::string_view kPrintFontPath = "/print-fonts/face";

struct PrintFontRequest {
  std::vector<std::string> families;  // the design's order; generic names such as "serif" included
  int weight = 400;                   // CSS weight, 1 to 1000
  bool italic = false;
  std::vector<char32_t> characters;  // each once
};

// The request that a query string spells, or nothing when it is malformed or out of bounds:
// 1 to 8 families of at most 100 bytes of printable UTF-8, one weight, one style ("normal" or
// "italic"), 1 to 4096 characters. Parameters are percent-decoded; "+" stays a plus sign.
std::optional<PrintFontRequest> read_print_font_request(std::string_view query);

}  // namespace quorix_telu
