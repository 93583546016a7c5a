#pragma once
// The program speaks French whatever the system's language: its screens are French, and so are
// the words it takes from the system's message catalogs (the web view's own controls, such as a
// file field's button and its "no file" text, and GTK's print and file dialogs). Those catalogs
// follow LANGUAGE, which GNU gettext reads only outside the plain C locale.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorix_telu {

// The message languages, first found first.
inline constexpr const char* kFrenchMessages = "fr_MA:fr";

using EnvironmentReader = std::function<std::optional<std::string>(const std::string& name)>;

// The variables to set so that the catalogs answer in French, given the environment as it
// stands: LANGUAGE, and LC_MESSAGES where the messages would otherwise be read in the C locale
// (nothing set, or C or POSIX). LC_ALL set by the user is left as it is.
std::vector<std::pair<std::string, std::string>> french_messages_environment(const EnvironmentReader& read);

// Sets them in this process, before GTK reads its locale and before the web view starts its
// processes (which inherit the environment).
void use_french_messages();

}  // namespace quorix_telu
