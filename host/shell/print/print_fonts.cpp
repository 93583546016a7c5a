#include "shell/print/print_fonts.hpp"

#include "shell/print/font_subset.hpp"
#include "shell/print/installed_face.hpp"
#include "shell/print/print_font_request.hpp"

namespace quorix_telu {

PrintFontReply serve_print_font(std::string_view query) {
  const auto request = read_print_font_request(query);
  if (!request) return {400, {}, {}};
  // Without a face of its own the page falls back to its design's families, which WebKit then
  // draws and embeds whole.
  const auto face = find_installed_face(request->families, request->weight, request->italic);
  if (!face) return {404, {}, {}};
  auto subset = subset_font_file(face->path, face->index, request->characters);
  if (!subset) return {404, {}, {}};
  const bool cff = subset.value().compare(0, 4, "OTTO") == 0;
  return {200, cff ? "font/otf" : "font/ttf", std::move(subset.value())};
}

}  // namespace quorix_telu
