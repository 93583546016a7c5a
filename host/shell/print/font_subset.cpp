#include "shell/print/font_subset.hpp"

#include <hb-subset.h>
#include <hb.h>

#include <memory>

namespace quorix_telu {
namespace {

template <class T, void (*Destroy)(T*)>
struct HbDeleter {
  void operator()(T* object) const { Destroy(object); }
};
using Blob = std::unique_ptr<hb_blob_t, HbDeleter<hb_blob_t, hb_blob_destroy>>;
using Face = std::unique_ptr<hb_face_t, HbDeleter<hb_face_t, hb_face_destroy>>;
using SubsetInput = std::unique_ptr<hb_subset_input_t, HbDeleter<hb_subset_input_t, hb_subset_input_destroy>>;
using Plan = std::unique_ptr<hb_subset_plan_t, HbDeleter<hb_subset_plan_t, hb_subset_plan_destroy>>;
using Font = std::unique_ptr<hb_font_t, HbDeleter<hb_font_t, hb_font_destroy>>;
using Set = std::unique_ptr<hb_set_t, HbDeleter<hb_set_t, hb_set_destroy>>;

// Adds to the characters every other character that the face draws with a glyph the subset
// keeps. A ligature the text is shaped with ("fi") then keeps its own character (U+FB01), from
// which the PDF writer tells what the glyph reads: without it, copied text loses its letters.
bool add_characters_of_kept_glyphs(hb_face_t* face, hb_subset_input_t* input) {
  Plan plan(hb_subset_plan_create_or_fail(face, input));
  if (!plan) return false;
  const hb_map_t* kept = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
  Font font(hb_font_create(face));
  Set all(hb_set_create());
  hb_face_collect_unicodes(face, all.get());
  hb_set_t* unicodes = hb_subset_input_unicode_set(input);
  for (hb_codepoint_t character = HB_SET_VALUE_INVALID; hb_set_next(all.get(), &character);) {
    hb_codepoint_t glyph = 0;
    if (hb_font_get_nominal_glyph(font.get(), character, &glyph) && hb_map_has(kept, glyph)) {
      hb_set_add(unicodes, character);
    }
  }
  return true;
}

}  // namespace

Result<std::string> subset_font_file(const std::string& path, unsigned face_index,
                                     const std::vector<char32_t>& characters) {
  Blob file(hb_blob_create_from_file_or_fail(path.c_str()));
  if (!file) return Error{"Cannot read the font file " + path};
  Face face(hb_face_create(file.get(), face_index));
  if (hb_face_get_glyph_count(face.get()) == 0) return Error{"No font face in " + path};

  // The defaults keep the hinting (WebKit lays the text out with hinted advances) and the layout
  // features that shape and space the text.
  SubsetInput input(hb_subset_input_create_or_fail());
  if (!input) return Error{"Out of memory"};
  hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
  for (char32_t character : characters) hb_set_add(unicodes, character);
  if (!add_characters_of_kept_glyphs(face.get(), input.get())) return Error{"Cannot subset " + path};

  Face subset(hb_subset_or_fail(face.get(), input.get()));
  if (!subset) return Error{"Cannot subset " + path};
  Blob bytes(hb_face_reference_blob(subset.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(bytes.get(), &length);
  if (!data || length == 0) return Error{"Cannot subset " + path};
  return std::string(data, length);
}

}  // namespace quorix_telu
