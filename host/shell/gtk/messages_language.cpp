#include "shell/gtk/messages_language.hpp"

#include <glib.h>

namespace quorix_telu {
namespace {

bool is_plain_c_locale(const std::string& name) { return name == "C" || name == "POSIX"; }

}  // namespace

std::vector<std::pair<std::string, std::string>> french_messages_environment(const EnvironmentReader& read) {
  std::vector<std::pair<std::string, std::string>> settings{{"LANGUAGE", kFrenchMessages}};
  const auto set_and_not_empty = [&read](const char* name) -> std::optional<std::string> {
    auto value = read(name);
    if (value && !value->empty()) return value;
    return std::nullopt;
  };
  // An LC_ALL the user set wins over every other variable: it is theirs to keep.
  if (set_and_not_empty("LC_ALL")) return settings;
  auto messages = set_and_not_empty("LC_MESSAGES");
  if (!messages) messages = set_and_not_empty("LANG");
  // C.UTF-8 is built into the C library: it needs no generated locale, and gettext honours
  // LANGUAGE in it, where the plain C locale ignores it.
  if (!messages || is_plain_c_locale(*messages)) settings.emplace_back("LC_MESSAGES", "C.UTF-8");
  return settings;
}

void use_french_messages() {
  const auto settings = french_messages_environment([](const std::string& name) -> std::optional<std::string> {
    const char* value = g_getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
  for (const auto& [name, value] : settings) g_setenv(name.c_str(), value.c_str(), TRUE);
}

}  // namespace quorix_telu
