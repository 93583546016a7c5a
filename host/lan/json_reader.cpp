/*
 * Reads the first JSON value of a request body into a tree for read_json_value. It uses a subclass
 * of the library's DOM builder that caps nesting, notes top-level keys that appear more than once,
 * and turns library errors into short texts that leave out the client's bytes. Parsing is not
 * strict, so text after the first value is not read. A failure leaves a null value and an error
 * text; a success also hands over the repeated keys.
 */
#include "lan/json_reader.hpp"

#include <utility>

namespace quorix_telu {
namespace {

using Json = nlohmann::json;

// The DOM builder with a depth limit, a note of repeated top-level keys, and an error text
// that leaves the offending bytes out.
class LimitedDomBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

  explicit LimitedDomBuilder(Json& target) : Base(target, false) {}

  bool start_object(std::size_t size) {
    if (!enter()) return false;
    if (depth_ == 1) top_is_object_ = true;
    return Base::start_object(size);
  }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool start_array(std::size_t size) {
    if (!enter()) return false;
    return Base::start_array(size);
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }
  bool key(std::string& name) {
    // Only keys directly inside an outermost object count; keys of nested objects are ignored.
    // Example: {"a":1,"a":2} makes the second insert fail, so "a" lands in repeated_.
    if (depth_ == 1 && top_is_object_ && !top_keys_.insert(name).second) repeated_.insert(name);
    return Base::key(name);
  }

  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& last_token, const Exception& ex) {
    error_ = describe(ex, last_token);
    return false;
  }

  const std::string& error() const { return error_; }
  std::set<std::string> take_repeated() { return std::move(repeated_); }

 private:
  bool enter() {
    // Depth is raised before the test, so the container that would reach kJsonMaxDepth is itself
    // refused, with a fixed text and no library error.
    if (++depth_ >= kJsonMaxDepth) {
      error_ = "recursion limit exceeded: arrays and objects nest 128 levels or more";
      return false;
    }
    return true;
  }

  template <class Exception>
  static std::string describe(const Exception& ex, const std::string& last_token) {
    // 406 is the library's error id for a number too large to hold.
    if (ex.id == 406) return "number out of range";
    std::string text = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (!text.empty() && text.front() == '[') {
      const auto close = text.find("] ");
      if (close != std::string::npos) text.erase(0, close + 2);
    }
    // Drop the quoted input ("; last read: '...'"), which would echo the client's bytes.
    const std::string quoted = "; last read: '" + last_token + "'";
    const auto at = text.find(quoted);
    if (at != std::string::npos) text.erase(at, quoted.size());
    // Line breaks become spaces so the error stays on one line.
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    return text;
  }

  std::size_t depth_ = 0;
  bool top_is_object_ = false;
  std::set<std::string> top_keys_;
  std::set<std::string> repeated_;
  std::string error_;
};

}  // namespace

JsonReadResult read_json_value(std::string_view text) {
  JsonReadResult out;
  LimitedDomBuilder builder(out.value);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json,
                             /*strict=*/false);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed || builder.is_errored()) {
    // "invalid JSON" covers a parse that failed without calling parse_error, such as one ended by
    // the exception caught above.
    out.error = builder.error().empty() ? "invalid JSON" : builder.error();
    // The partly built tree is dropped, so a failed read never hands out half a value.
    out.value = Json();
    return out;
  }
  out.ok = true;
  out.repeated_top_keys = builder.take_repeated();
  return out;
}

}  // namespace quorix_telu
