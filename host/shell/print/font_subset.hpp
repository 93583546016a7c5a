#pragma once
// Cuts a font file down to the glyphs of some characters (with what shaping them needs: their
// ligatures, kerning, hinting), so a printed page embeds a few kilobytes instead of the face.

#include <string>
#include <vector>

#include "result.hpp"

namespace quorix_telu {

// The subset as a font file of the same flavour (TrueType or CFF outlines).
Result<std::string> subset_font_file(const std::string& path, unsigned face_index,
                                     const std::vector<char32_t>& characters);

}  // namespace quorix_telu
