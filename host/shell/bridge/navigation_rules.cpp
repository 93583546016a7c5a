/*
 * Decides what the window does with each navigation. A clicked external link is opened outside
 * only when it asks for a new window or Ctrl or Shift is held. Other new-window requests are
 * dropped, and in-place loads are allowed only on the app origin, blank frames and the origin's
 * blobs.
 */
#include "shell/bridge/navigation_rules.hpp"

#include <array>

#include "text/ascii.hpp"

namespace quorix_telu {
namespace {

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii::iequals(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool is_app_origin_uri(std::string_view uri) {
  constexpr std::string_view kOrigin = "app://localhost";
  if (!starts_with_ci(uri, kOrigin)) return false;
  if (uri.size() == kOrigin.size()) return true;
  const char next = uri[kOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

bool is_external_scheme(std::string_view uri) {
  for (std::string_view scheme : std::array<std::string_view, 4>{"http:", "https:", "mailto:", "tel:"}) {
    if (starts_with_ci(uri, scheme)) return true;
  }
  return false;
}

NavigationVerdict judge_navigation(const NavigationRequest& request) {
  // A plain left click on an external link in the same window is not opened here. It falls through
  // to ignore.
  const bool external_click = request.link_click && is_external_scheme(request.uri) &&
                              (request.mouse_button == 1 || request.mouse_button == 0) && !request.meta_or_alt &&
                              (request.new_window || request.ctrl || request.shift);
  if (external_click) return NavigationVerdict::open_externally;
  if (request.new_window) return NavigationVerdict::ignore;
  // Frames the page builds itself (the print frame) start blank; everything else stays home.
  if (is_app_origin_uri(request.uri) || request.uri == "about:blank" || request.uri == "about:srcdoc" ||
      starts_with_ci(request.uri, "blob:app://localhost/")) {
    return NavigationVerdict::allow;
  }
  return NavigationVerdict::ignore;
}

}  // namespace quorix_telu
