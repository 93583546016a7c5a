// The companion's page and files as a phone receives them over a real socket.

#include <gtest/gtest.h>

#include <string>

#include "lan/companion_files.hpp"
#include "lan/tests/data_api_fixture.hpp"

namespace quorix_telu::testing {
namespace {

DataServerOptions unpaired() {
  DataServerOptions options;
  options.paired = false;
  options.with_desktop = false;
  return options;
}

// Every byte printable ASCII, a newline or a tab.
bool plain_ascii(std::string_view text) {
  for (const unsigned char c : text) {
    if (!(c == '\n' || c == '\t' || (c >= 0x20 && c <= 0x7e))) return false;
  }
  return true;
}

TEST(CompanionRoutes, PageIsServedAsBuiltWithoutCacheControl) {
  DataServer server(unpaired());
  for (const std::string target : {"/", "/?code=123456"}) {
    const Reply reply = server.get(target, false);
    EXPECT_EQ(reply.status, 200) << target;
    EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8") << target;
    EXPECT_FALSE(reply.header("cache-control")) << target;
    EXPECT_EQ(reply.body, companion_files().page) << target;
  }
}

TEST(CompanionRoutes, PageIsOneAsciiDocument) {
  const std::string_view page = companion_files().page;
  ASSERT_FALSE(page.empty());
  EXPECT_TRUE(plain_ascii(page));
  EXPECT_TRUE(page.starts_with("<!doctype html>") || page.starts_with("<!DOCTYPE html>"));
  EXPECT_EQ(page.find("/*@COMPANION_"), std::string_view::npos);
}

}  // namespace
}  // namespace quorix_telu::testing
