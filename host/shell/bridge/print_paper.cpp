/*
 * Looks a page's paper name up in a fixed table of three papers, with A4 as the fallback.
 */
#include "shell/bridge/print_paper.hpp"

#include <array>

namespace quorix_telu {
namespace {

constexpr PrintPaper kA4{"A4", "iso_a4"};
constexpr std::array<PrintPaper, 3> kPapers{{kA4, {"A5", "iso_a5"}, {"Letter", "na_letter"}}};

}  // namespace

PrintPaper print_paper_named(std::string_view name) {
  for (const PrintPaper& paper : kPapers) {
    if (paper.name == name) return paper;
  }
  // Unknown or empty names, and different case such as "a4", all get A4.
  return kA4;
}

}  // namespace quorix_telu
