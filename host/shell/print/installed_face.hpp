#pragma once
// Finds, through fontconfig, the installed face that WebKit draws a family list with: the first
// family of the list that is installed (or that the configuration strongly aliases to an
// installed one), a generic name ("serif", "sans-serif", …) standing for the configuration's
// choice.

#include <optional>
#include <string>
#include <vector>

namespace quorix_telu {

struct InstalledFace {
  std::string path;
  unsigned index = 0;  // face within a collection file
};

// Nothing when no family of the list is installed, or when the face found would need a
// synthesized bold or slant (a bold asked of a family without one), or is a bitmap or variable
// face: WebKit then draws the text itself, as it would without a print font.
std::optional<InstalledFace> find_installed_face(const std::vector<std::string>& families, int css_weight, bool italic);

}  // namespace quorix_telu
