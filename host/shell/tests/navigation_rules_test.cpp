#include "shell/bridge/navigation_rules.hpp"

#include <gtest/gtest.h>

namespace quorix_telu {
namespace {

TEST(NavigationRules, VerdictTable) {
  using V = NavigationVerdict;
  struct Case {
    NavigationRequest request;
    V verdict;
  };
  const Case cases[] = {
      {{.uri = "app://localhost/"}, V::allow},
      {{.uri = "app://localhost/settings"}, V::allow},
      {{.uri = "app://localhost.evil.example/"}, V::ignore},
      {{.uri = "about:blank"}, V::allow},
      {{.uri = "https://example.com/"}, V::ignore},
      {{.uri = "https://example.com/", .link_click = true, .mouse_button = 1}, V::ignore},
      {{.uri = "https://wa.me/212600", .new_window = true, .link_click = true, .mouse_button = 1}, V::open_externally},
      {{.uri = "https://example.com/", .link_click = true, .mouse_button = 1, .ctrl = true}, V::open_externally},
      {{.uri = "mailto:a@b.ma", .link_click = true, .mouse_button = 1, .shift = true}, V::open_externally},
      {{.uri = "tel:+212600", .new_window = true, .link_click = true, .mouse_button = 1}, V::open_externally},
      {{.uri = "HTTP://EXAMPLE.COM/", .new_window = true, .link_click = true, .mouse_button = 1}, V::open_externally},
      {{.uri = "https://example.com/", .new_window = true, .link_click = true, .mouse_button = 1, .meta_or_alt = true},
       V::ignore},
      {{.uri = "https://example.com/", .new_window = true, .link_click = true, .mouse_button = 2}, V::ignore},
      {{.uri = "file:///etc/passwd", .new_window = true, .link_click = true, .mouse_button = 1}, V::ignore},
      {{.uri = "javascript:alert(1)", .link_click = true, .mouse_button = 1, .ctrl = true}, V::ignore},
      {{.uri = "https://example.com/", .new_window = true}, V::ignore},
      {{.uri = "app://localhost/", .new_window = true, .link_click = true, .mouse_button = 1}, V::ignore},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge_navigation(c.request), c.verdict) << c.request.uri;
  }
}

}  // namespace
}  // namespace quorix_telu
