#include "shell/print/installed_face.hpp"

#include <fontconfig/fontconfig.h>

#include <array>
#include <memory>
#include <string_view>

#include "text/ascii.hpp"

namespace quorix_telu {
namespace {

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

bool is_generic(std::string_view family) {
  static constexpr std::array<std::string_view, 7> kGeneric{"serif",   "sans-serif", "monospace", "cursive",
                                                            "fantasy", "system-ui",  "sans"};
  for (std::string_view name : kGeneric) {
    if (ascii::iequals(family, name)) return true;
  }
  return false;
}

std::string_view string_of(FcPattern* pattern, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

int integer_of(FcPattern* pattern, const char* object, int fallback) {
  int value = fallback;
  FcPatternGetInteger(pattern, object, 0, &value);
  return value;
}

bool bool_of(FcPattern* pattern, const char* object) {
  FcBool value = FcFalse;
  FcPatternGetBool(pattern, object, 0, &value);
  return value == FcTrue;
}

// As WebKit decides: the face answers for a named family when its family is that name or one
// the configuration binds to it strongly ("Arial" to a metric-compatible face, for instance).
bool answers_for(FcPattern* configured, FcPattern* face) {
  const std::string_view face_family = string_of(face, FC_FAMILY);
  FcValue value;
  FcValueBinding binding;
  for (int n = 0; FcPatternGetWithBinding(configured, FC_FAMILY, n, &value, &binding) == FcResultMatch; ++n) {
    if (value.type != FcTypeString || (binding != FcValueBindingStrong && binding != FcValueBindingSame)) continue;
    if (ascii::iequals(reinterpret_cast<const char*>(value.u.s), face_family)) return true;
  }
  return false;
}

std::optional<InstalledFace> usable(FcPattern* face, int css_weight, bool italic) {
  const std::string_view path = string_of(face, FC_FILE);
  const std::string_view format = string_of(face, FC_FONTFORMAT);
  if (path.empty() || !bool_of(face, FC_SCALABLE) || bool_of(face, FC_VARIABLE)) return std::nullopt;
  if (format != "TrueType" && format != "CFF") return std::nullopt;
  // The configuration marks the faces it would embolden or slant itself (and then reports the
  // weight and slant asked for): those are synthesized too.
  FcMatrix* skew = nullptr;
  if (bool_of(face, FC_EMBOLDEN) || FcPatternGetMatrix(face, FC_MATRIX, 0, &skew) == FcResultMatch) return std::nullopt;
  if (css_weight >= 600 && integer_of(face, FC_WEIGHT, FC_WEIGHT_REGULAR) < FC_WEIGHT_DEMIBOLD) return std::nullopt;
  if (italic && integer_of(face, FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN) return std::nullopt;
  const int index = integer_of(face, FC_INDEX, 0);
  if (index < 0 || index > 0xFFFF) return std::nullopt;  // a named instance of a variable font
  return InstalledFace{std::string(path), static_cast<unsigned>(index)};
}

}  // namespace

std::optional<InstalledFace> find_installed_face(const std::vector<std::string>& families, int css_weight,
                                                 bool italic) {
  for (const std::string& family : families) {
    Pattern configured(FcPatternCreate());
    FcPatternAddString(configured.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(configured.get(), FC_WEIGHT, FcWeightFromOpenType(css_weight));
    FcPatternAddInteger(configured.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, configured.get(), FcMatchPattern);
    FcDefaultSubstitute(configured.get());
    FcResult result = FcResultNoMatch;
    Pattern face(FcFontMatch(nullptr, configured.get(), &result));
    if (!face || result != FcResultMatch) continue;
    if (!is_generic(family) && !answers_for(configured.get(), face.get())) continue;
    // The first installed family decides, as in the page: a face it lacks is not sought further.
    return usable(face.get(), css_weight, italic);
  }
  return std::nullopt;
}

}  // namespace quorix_telu
