/*
 * Checks how print_paper_named turns a page's paper name into a GTK paper name: only an exact,
 * case-sensitive match counts, so "a5", "A5 ", "Legal" and "" all fall back to iso_a4.
 */
#include "shell/bridge/print_paper.hpp"

#include <gtest/gtest.h>

namespace quorix_telu {
namespace {

TEST(PrintPaper, NamesMapToGtkPapersAndAnythingElseIsA4) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"A4", "iso_a4"},    {"A5", "iso_a5"}, {"Letter", "na_letter"}, {"a5", "iso_a4"},
      {"Legal", "iso_a4"}, {"", "iso_a4"},   {"A5 ", "iso_a4"},
  };
  for (const auto& [name, gtk_name] : cases) EXPECT_EQ(print_paper_named(name).gtk_name, gtk_name) << name;
}

}  // namespace
}  // namespace quorix_telu
