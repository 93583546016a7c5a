/*
 * Tests french_messages_environment, which reads variables through a lookup function and returns
 * the settings to apply, in order. It always puts the French catalogs first in LANGUAGE. It adds
 * LC_MESSAGES=C.UTF-8 only when messages would come from the plain C or POSIX locale.
 */
#include "shell/gtk/messages_language.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quorix_telu {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// The map stands in for the environment; a name absent from it reads as unset (nullopt).
Settings settings_for(const std::map<std::string, std::string>& environment) {
  return french_messages_environment([&environment](const std::string& name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

TEST(MessagesLanguage, FrenchCatalogsFirstAndMessagesOutOfThePlainCLocale) {
  const Settings french_only{{"LANGUAGE", "fr_MA:fr"}};
  const Settings french_out_of_c{{"LANGUAGE", "fr_MA:fr"}, {"LC_MESSAGES", "C.UTF-8"}};
  // Out-of-C is needed when LANG is unset, empty, C or POSIX with no LC_MESSAGES of its own, or
  // when LC_MESSAGES is C. Any LC_ALL, even C, is left alone.
  const struct {
    const char* what;
    std::map<std::string, std::string> environment;
    Settings expected;
  } cases[] = {
      {"nothing set", {}, french_out_of_c},
      {"LANG=C", {{"LANG", "C"}}, french_out_of_c},
      {"LANG=POSIX", {{"LANG", "POSIX"}}, french_out_of_c},
      {"an empty LANG", {{"LANG", ""}}, french_out_of_c},
      {"LANG=C.UTF-8", {{"LANG", "C.UTF-8"}}, french_only},
      {"an English desktop", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "en_US:en"}}, french_only},
      {"messages of their own over a C LANG", {{"LANG", "C"}, {"LC_MESSAGES", "ar_MA.UTF-8"}}, french_only},
      {"C messages over a French LANG", {{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "C"}}, french_out_of_c},
      {"LC_ALL the user set, even C", {{"LC_ALL", "C"}}, french_only},
  };
  for (const auto& c : cases) EXPECT_EQ(settings_for(c.environment), c.expected) << c.what;
}

}  // namespace
}  // namespace quorix_telu
