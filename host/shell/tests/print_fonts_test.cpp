/*
 * Tests the print font path. read_print_font_request parses families, weight, style and
 * percent-encoded text into a request. find_installed_face picks a face file from the first
 * installed family, or nothing if that face would be synthesized. subset_font_file cuts the face
 * down to what the characters need. serve_print_font joins these into a reply with a status.
 * HarfBuzz reads the subsets back to check what they hold.
 */
#include "shell/print/print_fonts.hpp"

#include <gtest/gtest.h>
#include <hb.h>

#include <filesystem>
#include <string>

#include "shell/print/font_subset.hpp"
#include "shell/print/installed_face.hpp"
#include "shell/print/print_font_request.hpp"

// The face tests read the DejaVu faces that the build installs (fonts-dejavu-core).
namespace quorix_telu {
namespace {

// `count` distinct CJK characters, percent-encoded.
std::string many_characters(int count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < count; ++i) {
    // Code points count up from U+4E00, so each one is distinct. All stay below U+10000 and so
    // take three UTF-8 bytes.
    const unsigned code_point = 0x4E00 + static_cast<unsigned>(i);
    // These are the three-byte UTF-8 form, each byte written as % and two upper-case hex digits;
    // U+4E00 gives %E4%B8%80.
    for (unsigned byte : {0xE0 | (code_point >> 12), 0x80 | ((code_point >> 6) & 0x3F), 0x80 | (code_point & 0x3F)}) {
      ((text += '%') += kHex[byte >> 4]) += kHex[byte & 0xF];
    }
  }
  return text;
}

TEST(PrintFontRequest, ReadsFamiliesWeightStyleAndEachCharacterOnce) {
  // The text decodes to A, b, é, A, + and b. The + stays a plus, not a space, and the repeated A
  // and b are dropped while first-seen order is kept.
  const auto request =
      read_print_font_request("family=Segoe%20UI&family=sans-serif&weight=700&style=italic&text=Ab%C3%A9A+b");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->families, (std::vector<std::string>{"Segoe UI", "sans-serif"}));
  EXPECT_EQ(request->weight, 700);
  EXPECT_TRUE(request->italic);
  EXPECT_EQ(request->characters, (std::vector<char32_t>{U'A', U'b', U'é', U'+'}));
}

TEST(PrintFontRequest, RefusesWhatIsMalformedOrOutOfBounds) {
  const std::string tail = "&weight=400&style=normal&text=a";
  // Each query breaks one rule: a field missing, empty or repeated, weight 0, 1001 or not a
  // number, an unknown style, text that is not UTF-8, a family with a control character, 101
  // characters long or given nine times, an unknown name, no "=", or 4097 characters.
  const std::string cases[] = {
      "weight=400&style=normal&text=a",                                                           // no family
      "family=A&style=normal&text=a",                                                             // no weight
      "family=A&weight=400&text=a",                                                               // no style
      "family=A&weight=400&style=normal",                                                         // no text
      "family=A&weight=400&style=normal&text=",                                                   // empty text
      "family=A&weight=0&style=normal&text=a",                                                    // weight out of range
      "family=A&weight=1001&style=normal&text=a",                                                 //
      "family=A&weight=70a&style=normal&text=a",                                                  // not a number
      "family=A&weight=400&weight=700&style=normal&text=a",                                       // repeated
      "family=A&weight=400&style=oblique&text=a",                                                 // unknown style
      "family=A&weight=400&style=normal&text=%FF",                                                // not UTF-8
      "family=A%0AB" + tail,                                                                      // control character
      "family=" + tail,                                                                           // empty family
      "family=" + std::string(101, 'x') + tail,                                                   // family too long
      "family=A&family=A&family=A&family=A&family=A&family=A&family=A&family=A&family=A" + tail,  // 9 families
      "family=A&size=12" + tail,                                                                  // unknown parameter
      "family" + tail,                                                                            // no "="
      "family=A&weight=400&style=normal&text=" + many_characters(4097),                           // too many characters
  };
  for (const std::string& query : cases) EXPECT_FALSE(read_print_font_request(query)) << query;
  // 4096 characters is still accepted, so the limit includes it.
  EXPECT_TRUE(read_print_font_request("family=A&weight=400&style=normal&text=" + many_characters(4096)));
}

TEST(InstalledFace, TheFirstInstalledFamilyGivesTheFaceOfTheWeightAndStyle) {
  // The uninstalled family is skipped, and DejaVu Sans, the first installed one, gives its bold
  // file for 700.
  const auto bold = find_installed_face({"No Such Family Here", "DejaVu Sans", "DejaVu Serif"}, 700, false);
  ASSERT_TRUE(bold);
  EXPECT_EQ(std::filesystem::path(bold->path).filename(), "DejaVuSans-Bold.ttf");

  // Weight 600 also resolves to the bold file of DejaVu Sans.
  const auto semibold = find_installed_face({"DejaVu Sans"}, 600, false);
  ASSERT_TRUE(semibold);
  EXPECT_EQ(std::filesystem::path(semibold->path).filename(), "DejaVuSans-Bold.ttf");

  const auto italic = find_installed_face({"DejaVu Serif"}, 400, true);
  ASSERT_TRUE(italic);
  EXPECT_EQ(std::filesystem::path(italic->path).filename(), "DejaVuSerif-Italic.ttf");

  EXPECT_TRUE(find_installed_face({"serif"}, 400, false)) << "a generic family stands for the configuration's choice";
}

TEST(InstalledFace, NothingWhenNoFamilyIsInstalledOrTheFaceWouldBeSynthesized) {
  EXPECT_FALSE(find_installed_face({"No Such Family Here"}, 400, false));
  // Installed in one upright regular face: a bold or an italic would be synthesized, so the page
  // keeps that road (and the family after it is not sought).
  EXPECT_TRUE(find_installed_face({"DejaVu Math TeX Gyre", "DejaVu Sans"}, 400, false));
  EXPECT_FALSE(find_installed_face({"DejaVu Math TeX Gyre", "DejaVu Sans"}, 700, false));
  EXPECT_FALSE(find_installed_face({"DejaVu Math TeX Gyre", "DejaVu Sans"}, 600, false));
  EXPECT_FALSE(find_installed_face({"DejaVu Math TeX Gyre", "DejaVu Sans"}, 400, true));
}

// The read-only blob borrows the bytes without copying, so the string must outlive the face; the
// face keeps its own reference to the blob, which makes the destroy here only drop this one.
hb_face_t* face_of(const std::string& bytes) {
  hb_blob_t* blob =
      hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  return face;
}

TEST(FontSubset, HoldsTheGlyphsOfTheCharactersAndKeepsTheHinting) {
  const auto face = find_installed_face({"DejaVu Sans"}, 400, false);
  ASSERT_TRUE(face);
  const std::u32string text = U"Facture N°0012";
  const auto subset = subset_font_file(face->path, face->index, std::vector<char32_t>(text.begin(), text.end()));
  ASSERT_TRUE(subset) << subset.error();
  // The subset must be less than a tenth of the size of the full file.
  EXPECT_LT(subset.value().size(), std::filesystem::file_size(face->path) / 10);

  hb_face_t* parsed = face_of(subset.value());
  hb_set_t* unicodes = hb_set_create();
  hb_face_collect_unicodes(parsed, unicodes);
  // The text has 13 distinct characters, so fewer than 20 mapped code points leaves room for only
  // a few extras.
  EXPECT_LT(hb_set_get_population(unicodes), 20u);
  for (char32_t character : text) EXPECT_TRUE(hb_set_has(unicodes, character));
  EXPECT_LT(hb_face_get_glyph_count(parsed), 40u);
  // fpgm holds a TrueType font's hinting program; the subset must keep it.
  hb_blob_t* instructions = hb_face_reference_table(parsed, HB_TAG('f', 'p', 'g', 'm'));
  EXPECT_GT(hb_blob_get_length(instructions), 0u) << "the hinting decides the advances WebKit lays out";
  hb_blob_destroy(instructions);
  hb_set_destroy(unicodes);
  hb_face_destroy(parsed);

  // A path that does not exist gives an error value, not a subset.
  EXPECT_FALSE(subset_font_file("/no/such/font.ttf", 0, {U'a'}));
}

TEST(FontSubset, ALigatureKeptForTheTextKeepsTheCharacterItReads) {
  const auto face = find_installed_face({"DejaVu Sans"}, 400, false);
  ASSERT_TRUE(face);
  const std::u32string text = U"confiance";
  // The fi in confiance has a ligature glyph, and keeping that glyph brings U+FB01 into the
  // subset; fl never occurs in the text.
  const auto subset = subset_font_file(face->path, face->index, std::vector<char32_t>(text.begin(), text.end()));
  ASSERT_TRUE(subset) << subset.error();
  hb_face_t* parsed = face_of(subset.value());
  hb_set_t* unicodes = hb_set_create();
  hb_face_collect_unicodes(parsed, unicodes);
  EXPECT_TRUE(hb_set_has(unicodes, U'\uFB01')) << "the fi ligature";
  EXPECT_FALSE(hb_set_has(unicodes, U'\uFB02')) << "the fl ligature is not drawn";
  hb_set_destroy(unicodes);
  hb_face_destroy(parsed);
}

TEST(PrintFonts, AnswersTheSubsetOrSaysWhyNot) {
  // The first family is not installed, so DejaVu Sans serves, and the body starts with the
  // TrueType version tag 0x00010000.
  const auto reply = serve_print_font("family=No%20Such&family=DejaVu%20Sans&weight=400&style=normal&text=Total");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.content_type, "font/ttf");
  EXPECT_EQ(reply.body.compare(0, 4, std::string("\0\1\0\0", 4)), 0);

  // A request that lacks style and text gets 400; a well-formed one whose only family is not
  // installed gets 404.
  EXPECT_EQ(serve_print_font("family=DejaVu%20Sans&weight=400").status, 400);
  EXPECT_EQ(serve_print_font("family=No%20Such&weight=400&style=normal&text=a").status, 404);
}

}  // namespace
}  // namespace quorix_telu
