/*
 * Reads one JSON value into a DOM through the nlohmann SAX parser. Its builder adds the shared
 * nesting limit, an error text fit to return to a client, and a record of keys repeated in a
 * top-level object. Any refusal or thrown exception gives ok false, the error text and a null
 * value.
 */
#include "lan/json/json_reader.hpp"

#include <utility>

#include "lan/json/json_read_limits.hpp"

namespace quorix_telu {
namespace {

using Json = nlohmann::json;

// The DOM builder with the shared limits and a note of repeated top-level keys.
class LimitedDomBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

  // The false tells the base not to throw on errors, so failures come back through parse_error and
  // is_errored.
  explicit LimitedDomBuilder(Json& target) : Base(target, false) {}

  bool start_object(std::size_t size) {
    if (!limits_.enter()) return false;
    if (limits_.depth() == 1) top_is_object_ = true;
    return Base::start_object(size);
  }
  bool end_object() {
    limits_.leave();
    return Base::end_object();
  }
  bool start_array(std::size_t size) {
    if (!limits_.enter()) return false;
    return Base::start_array(size);
  }
  bool end_array() {
    limits_.leave();
    return Base::end_array();
  }
  bool key(std::string& name) {
    // Only the top-level object's keys are tracked; a name met a second time goes into repeated_.
    if (limits_.depth() == 1 && top_is_object_ && !top_keys_.insert(name).second) repeated_.insert(name);
    return Base::key(name);
  }

  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& last_token, const Exception& ex) {
    return limits_.parse_error(last_token, ex);
  }

  std::string error() const { return limits_.error(); }
  std::set<std::string> take_repeated() { return std::move(repeated_); }

 private:
  JsonReadLimits limits_;
  bool top_is_object_ = false;
  std::set<std::string> top_keys_;
  std::set<std::string> repeated_;
};

}  // namespace

JsonReadResult read_json_value(std::string_view text) {
  JsonReadResult out;
  LimitedDomBuilder builder(out.value);
  bool parsed = false;
  try {
    // With strict false, text after the first value passes unexamined.
    parsed = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json,
                             /*strict=*/false);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed || builder.is_errored()) {
    out.error = builder.error();
    out.value = Json();
    return out;
  }
  out.ok = true;
  out.repeated_top_keys = builder.take_repeated();
  return out;
}

}  // namespace quorix_telu
