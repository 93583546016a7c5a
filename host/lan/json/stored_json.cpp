/*
 * Parses the stored document's text into a nlohmann::json tree through the library's SAX
 * interface. DepthLimitedBuilder hands every event on to the library's DOM builder, but first
 * counts open objects and arrays and refuses to go deeper than kMaxStoredJsonDepth. The parse is
 * strict, so only one value with white space around it passes. Any refusal, whether a syntax error
 * or too much nesting, comes back as nothing, with no error text.
 */
#include "lan/json/stored_json.hpp"

namespace quorix_telu {
namespace {

class DepthLimitedBuilder {
 public:
  using json = nlohmann::json;
  using DomBuilder = nlohmann::detail::json_sax_dom_parser<json>;

  // With exceptions off, the DOM builder answers a parse error by returning false, which ends
  // sax_parse with false.
  explicit DepthLimitedBuilder(json& root) : dom_(root, /*allow_exceptions=*/false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) { return dom_.number_float(v, s); }
  bool string(json::string_t& v) { return dom_.string(v); }
  bool binary(json::binary_t& v) { return dom_.binary(v); }
  bool key(json::string_t& v) { return dom_.key(v); }
  bool start_object(std::size_t n) { return deeper() && dom_.start_object(n); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return deeper() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
    return dom_.parse_error(position, token, ex);
  }

 private:
  // The count goes up before the comparison, so a container at level 127 is taken and one at level
  // 128 is refused. Returning false stops the parse, so no end event comes for a refused
  // container.
  bool deeper() { return ++depth_ <= kMaxStoredJsonDepth; }

  DomBuilder dom_;
  std::size_t depth_ = 0;
};

}  // namespace

std::optional<nlohmann::json> parse_stored_json(std::string_view text) {
  nlohmann::json value;
  DepthLimitedBuilder builder(value);
  bool ok = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace quorix_telu
