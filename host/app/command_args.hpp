#pragma once
// Reads one command's arguments by key and words every refusal as the page expects:
// "invalid args `KEY` for command `CMD`: REASON". Refusals describe what was wrong without
// repeating the value, so a PIN sent with the wrong type is never echoed.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace quorix_telu {

class CommandArgs {
 public:
  CommandArgs(std::string command, nlohmann::json& args) : command_(std::move(command)), args_(args) {}

  // A required JSON string, passed on unchanged: moved out of the arguments, which each
  // call reads once.
  Result<std::string> text(const std::string& key);

  // An optional JSON string; missing or null means none.
  Result<std::optional<std::string>> optional_text(const std::string& key);

  // Optional whole number from 0 to 65535; missing or null means none.
  Result<std::optional<std::uint16_t>> port(const std::string& key) const;

  // The raw value of a required key.
  Result<const nlohmann::json*> required(const std::string& key) const;

  std::string invalid(const std::string& key, const std::string& reason) const;

 private:
  std::string command_;
  nlohmann::json& args_;
};

// "string", "integer", "floating point number", ... for refusal texts.
std::string json_kind(const nlohmann::json& value);

}  // namespace quorix_telu
