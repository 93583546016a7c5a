#pragma once
// The files the LAN server hands to phones, built into the program from web/companion/ (see
// embed/generate_companion_files.mjs). They never change while the program runs.

#include <cstddef>
#include <string_view>

namespace quorix_telu {

struct CompanionFiles {
  std::string_view page;  // "/": the companion page, one ASCII HTML document
};

const CompanionFiles& companion_files();

}  // namespace quorix_telu
