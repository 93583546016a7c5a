#pragma once
// The answer to a printed page's font request (see print_font_request.hpp): the installed face
// its design prints with, cut down to the page's characters.

#include <string>
#include <string_view>

namespace quorix_telu {

struct PrintFontReply {
  int status = 404;          // 200, 400 (malformed request) or 404 (no face to offer)
  std::string content_type;  // font/ttf or font/otf with 200
  std::string body;
};

PrintFontReply serve_print_font(std::string_view query);

}  // namespace quorix_telu
