/*
 * Turns the query of a print-font request into a PrintFontRequest, rejecting the whole request on
 * any piece that is malformed, unknown, repeated or out of bounds. The helpers check family names,
 * the weight and the text; the main loop keeps track of which single-use parameters it has already
 * seen.
 */
#include "shell/print/print_font_request.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "text/percent.hpp"
#include "text/query.hpp"
#include "text/utf8.hpp"

namespace quorix_telu {
namespace {

// The query size is checked before splitting, so an oversized query is rejected before any work is
// done on it.
constexpr std::size_t kMaxQueryBytes = 64 * 1024;
constexpr std::size_t kMaxFamilies = 8;
constexpr std::size_t kMaxFamilyBytes = 100;
constexpr std::size_t kMaxCharacters = 4096;

bool is_family_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxFamilyBytes || !utf8::is_valid(name)) return false;
  // Rejects C0 control bytes and DEL; bytes of 0x80 and above belong to the UTF-8 already
  // validated and pass.
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

std::optional<int> read_weight(std::string_view text) {
  int weight = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), weight);
  // The whole text must be digits in range: "700" passes, while "700px", " 700", "+700", "0" and
  // "1001" are rejected.
  if (error != std::errc{} || end != text.data() + text.size() || weight < 1 || weight > 1000) return std::nullopt;
  return weight;
}

std::optional<std::vector<char32_t>> read_characters(std::string_view text) {
  if (text.empty() || !utf8::is_valid(text)) return std::nullopt;
  std::vector<char32_t> characters;
  std::unordered_set<char32_t> seen;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8::sequence_length(text, i);
    const char32_t character = utf8::code_point_at(text, i, length);
    i += length;
    // A duplicate is skipped before the cap is checked, so "aaa" yields one character and the cap
    // counts only distinct ones: a 4097th distinct character rejects.
    if (!seen.insert(character).second) continue;
    if (characters.size() == kMaxCharacters) return std::nullopt;
    characters.push_back(character);
  }
  return characters;
}

}  // namespace

std::optional<PrintFontRequest> read_print_font_request(std::string_view query) {
  if (query.size() > kMaxQueryBytes) return std::nullopt;
  PrintFontRequest request;
  bool has_weight = false, has_style = false, has_text = false;
  for (const QueryPiece& piece : split_query(query)) {
    // A piece with no value (no '=') rejects the request.
    if (!piece.value) return std::nullopt;
    const std::string_view name = piece.name;
    // Checks apply to the decoded value: an encoded control byte in a family fails is_family_name.
    const std::string value = percent_decode(*piece.value);
    if (name == "family") {
      // Family is the only parameter that may repeat, in order, up to 8 times; a ninth rejects.
      if (request.families.size() == kMaxFamilies || !is_family_name(value)) return std::nullopt;
      request.families.push_back(value);
    } else if (name == "weight" && !has_weight) {
      const auto weight = read_weight(value);
      if (!weight) return std::nullopt;
      request.weight = *weight;
      has_weight = true;
    } else if (name == "style" && !has_style) {
      if (value != "normal" && value != "italic") return std::nullopt;
      request.italic = value == "italic";
      has_style = true;
    } else if (name == "text" && !has_text) {
      auto characters = read_characters(value);
      if (!characters) return std::nullopt;
      request.characters = std::move(*characters);
      has_text = true;
    } else {
      return std::nullopt;  // unknown or repeated
    }
  }
  // All four parameters are required; a query carrying only families fails here.
  if (request.families.empty() || !has_weight || !has_style || !has_text) return std::nullopt;
  return request;
}

}  // namespace quorix_telu
