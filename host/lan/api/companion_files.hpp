#pragma once
// The files the LAN server hands to phones, built into the program from web/companion/ (see
// embed/generate_companion_files.mjs). They never change while the program runs.

#include <cstddef>
#include <string_view>

namespace quorix_telu {

struct CompanionFiles {
  std::string_view page;            // one ASCII HTML document, its style and script inline
  std::string_view manifest;        // the installable-app manifest, JSON
  std::string_view service_worker;  // script text
  std::string_view favicon;         // SVG text
  std::string_view icon_32;         // PNG icons of 32 to 512 pixels square
  std::string_view icon_128;
  std::string_view icon_256;
  std::string_view icon_512;
  std::string_view lan_status_template;  // the "/companion" test page, UTF-8 HTML with six slots
};

const CompanionFiles& companion_files();

}  // namespace quorix_telu
