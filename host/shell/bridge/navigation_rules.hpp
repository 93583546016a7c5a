#pragma once
// What the window does with a navigation: stay on the application's own origin, hand a
// clicked external link to the system, or do nothing.

#include <string_view>

namespace quorix_telu {

enum class NavigationVerdict { allow, open_externally, ignore };

struct NavigationRequest {
  std::string_view uri;
  bool new_window = false;    // target "_blank" or window.open()
  bool link_click = false;    // a clicked link (or a user-initiated window.open)
  unsigned mouse_button = 0;  // 1 = left; 0 when not a mouse action
  bool ctrl = false;
  bool shift = false;
  bool meta_or_alt = false;
};

bool is_app_origin_uri(std::string_view uri);
bool is_external_scheme(std::string_view uri);  // http, https, mailto, tel

NavigationVerdict judge_navigation(const NavigationRequest& request);

}  // namespace quorix_telu
