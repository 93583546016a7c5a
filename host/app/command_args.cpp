/*
 * Reads the arguments of one command from a JSON object that it holds by reference. Each refusal
 * is worded through invalid(), which puts the key and the command name in front of the reason.
 * text and optional_text move the string out of the object, so each key should be read with them
 * only once; required and port only look at the value. A type refusal names the value's JSON kind
 * through json_kind and never the value itself.
 */
#include "app/command_args.hpp"

namespace quorix_telu {

// Both integer storages report as "integer", so the page never sees nlohmann's signed/unsigned
// split; any other type falls to "value".
std::string json_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer";
    case nlohmann::json::value_t::number_float: return "floating point number";
    case nlohmann::json::value_t::array: return "array";
    case nlohmann::json::value_t::object: return "object";
    default: return "value";
  }
}

std::string CommandArgs::invalid(const std::string& key, const std::string& reason) const {
  return "invalid args `" + key + "` for command `" + command_ + "`: " + reason;
}

// The pointer refers into the referenced argument object, so it is valid only while that object
// lives and is not changed.
Result<const nlohmann::json*> CommandArgs::required(const std::string& key) const {
  auto found = args_.find(key);
  if (found == args_.end()) return Error{invalid(key, "command " + command_ + " missing required key " + key)};
  return &*found;
}

Result<std::string> CommandArgs::text(const std::string& key) {
  auto found = args_.find(key);
  if (found == args_.end()) return Error{invalid(key, "command " + command_ + " missing required key " + key)};
  // A present null is refused here like any wrong type, unlike optional_text, where null means
  // none.
  if (!found->is_string()) return Error{invalid(key, "invalid type: " + json_kind(*found) + ", expected a string")};
  return std::move(found->get_ref<std::string&>());
}

Result<std::optional<std::string>> CommandArgs::optional_text(const std::string& key) {
  auto found = args_.find(key);
  if (found == args_.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return Error{invalid(key, "invalid type: " + json_kind(*found) + ", expected a string")};
  return std::optional<std::string>(std::move(found->get_ref<std::string&>()));
}

// Examples: 8787 is unsigned and in range, so it is accepted; 70000 is over 65535; -1 is signed
// and nonzero, so it is out of range; 8787.0 and "8787" are refused by type.
Result<std::optional<std::uint16_t>> CommandArgs::port(const std::string& key) const {
  auto found = args_.find(key);
  if (found == args_.end() || found->is_null()) return std::optional<std::uint16_t>();
  const std::string expected = "expected a whole number from 0 to 65535";
  // nlohmann stores every non-negative integer it parses as unsigned, so this branch sees each
  // ordinary port.
  if (found->is_number_unsigned()) {
    const auto number = found->get<std::uint64_t>();
    if (number > 65535) return Error{invalid(key, "invalid value: integer out of range, " + expected)};
    return std::optional<std::uint16_t>(static_cast<std::uint16_t>(number));
  }
  // "-0" is read as a signed integer; it is still the whole number 0.
  if (found->is_number_integer() && found->get<std::int64_t>() == 0) return std::optional<std::uint16_t>(0);
  // Only a negative integer can reach here, because zero was accepted on the line before.
  if (found->is_number_integer()) return Error{invalid(key, "invalid value: integer out of range, " + expected)};
  return Error{invalid(key, "invalid type: " + json_kind(*found) + ", " + expected)};
}

}  // namespace quorix_telu
