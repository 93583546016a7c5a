/*
 * Tests serve_app_path, find_asset and percent_decode against FakeAssetTable instances built from
 * path and body entries plus global script hashes. Each test builds its own table, and one
 * corrupts the stored bytes of its slots to check the error status.
 */
#include "shell/assets/app_origin.hpp"

#include <gtest/gtest.h>

#include "fake_asset_table.hpp"
#include "text/percent.hpp"

namespace quorix_telu {
namespace {

using testing::FakeAssetTable;

// The body that every path without a matching file falls back to.
const std::string kPage = "<!doctype html><div id=\"root\"></div>";

FakeAssetTable sample_table() {
  // The second argument is the global script-hash list the policy must carry; the entries include
  // a directory index and a name with a space to exercise decoded lookups.
  return FakeAssetTable(
      {
          {"/index.html", kPage},
          {"/assets/index-abc.js", "console.log(1)"},
          {"/assets/index-def.css", "body{}"},
          {"/favicon.svg", "<svg/>"},
          {"/docs.html", "docs page"},
          {"/guide/index.html", "guide page"},
          {"/assets/a b.css", "spaced"},
      },
      {"'sha256-AAAA='"});
}

TEST(AppOrigin, EveryPathAnswersWithTheMatchingFileOrThePage) {
  const FakeAssetTable fake = sample_table();
  struct Case {
    const char* path;
    std::string body;
    const char* type;
  };
  // An empty path and "/" give the page, unknown routes and a missing asset give the page with
  // 200, "/docs" resolves to docs.html, "/guide" and "/guide/" to guide/index.html, and "%20"
  // matches the spaced file.
  const Case cases[] = {
      {"/", kPage, "text/html; charset=utf-8"},
      {"", kPage, "text/html; charset=utf-8"},
      {"/index.html", kPage, "text/html; charset=utf-8"},
      {"/invoices", kPage, "text/html; charset=utf-8"},
      {"/invoices/inv-1/edit", kPage, "text/html; charset=utf-8"},
      {"/settings/", kPage, "text/html; charset=utf-8"},
      {"/assets/missing-123.js", kPage, "text/html; charset=utf-8"},
      {"/assets/index-abc.js", "console.log(1)", "text/javascript; charset=utf-8"},
      {"/assets/index-def.css", "body{}", "text/css; charset=utf-8"},
      {"/favicon.svg", "<svg/>", "image/svg+xml"},
      {"/docs", "docs page", "text/html; charset=utf-8"},
      {"/guide", "guide page", "text/html; charset=utf-8"},
      {"/guide/", "guide page", "text/html; charset=utf-8"},
      {"/assets/a%20b.css", "spaced", "text/css; charset=utf-8"},
  };
  for (const Case& c : cases) {
    const AppOriginReply reply = serve_app_path(fake.table(), c.path);
    // The path is streamed into each expectation so that a failing case names itself.
    EXPECT_EQ(reply.status, 200) << c.path;
    EXPECT_EQ(reply.body, c.body) << c.path;
    EXPECT_EQ(reply.content_type, c.type) << c.path;
  }
}

TEST(AppOrigin, PagesCarryThePolicyWithSelfAndTheScriptHashesOnly) {
  const FakeAssetTable fake = sample_table();
  const std::string policy = serve_app_path(fake.table(), "/clients").content_security_policy;
  EXPECT_NE(policy.find("script-src 'self' 'sha256-AAAA='"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
  // The search starts just past "script-src 'self'" (17 characters), so any later 'self' anywhere
  // in the policy fails.
  EXPECT_EQ(policy.find("'self'", policy.find("script-src 'self'") + 17), std::string::npos) << "'self' once";
  EXPECT_NE(policy.find("default-src 'self'"), std::string::npos);
  EXPECT_NE(policy.find("img-src 'self' asset: data: blob:"), std::string::npos);
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline'"), std::string::npos);
  // The page connects to its command path and nowhere else.
  EXPECT_NE(policy.find("connect-src app://localhost/command;"), std::string::npos) << policy;
  // Only page replies carry the policy; an asset's reply has none.
  EXPECT_TRUE(serve_app_path(fake.table(), "/assets/index-abc.js").content_security_policy.empty());
}

TEST(AppOrigin, InlineScriptHashesOfAPageFollowTheGlobalOnes) {
  // The third field of an entry holds that page's inline hashes; the expected order puts the
  // global ones first.
  const FakeAssetTable fake({{"/index.html", kPage, {"'sha256-INLINE='"}}}, {"'sha256-BUNDLE='"});
  const std::string policy = serve_app_path(fake.table(), "/").content_security_policy;
  EXPECT_NE(policy.find("script-src 'self' 'sha256-BUNDLE=' 'sha256-INLINE='"), std::string::npos) << policy;
}

TEST(AppOrigin, CorruptStoredBytesAnswerAnErrorNotGarbage) {
  FakeAssetTable fake({{"/index.html", kPage}});
  static const unsigned char junk[] = {1, 2, 3, 4, 5};
  // Every filled slot's compressed bytes are replaced with five bytes the test expects
  // decompression to reject; empty-key slots are left as they are.
  for (EmbeddedFile& slot : fake.slots()) {
    if (!slot.key.empty()) slot.brotli = junk;
  }
  // A failed decompression must yield status 500 rather than a body.
  EXPECT_EQ(serve_app_path(fake.table(), "/").status, 500);
}

TEST(AppOrigin, LookupNeedsTheExactKey) {
  const FakeAssetTable fake = sample_table();
  EXPECT_NE(find_asset(fake.table(), "/favicon.svg"), nullptr);
  // Lookup is case-sensitive and needs the leading slash; the empty key finds nothing even though
  // the table has empty slots.
  EXPECT_EQ(find_asset(fake.table(), "/FAVICON.svg"), nullptr);
  EXPECT_EQ(find_asset(fake.table(), "favicon.svg"), nullptr);
  EXPECT_EQ(find_asset(fake.table(), ""), nullptr);
}

// Keys whose bytes agree in their low bits once collided in every seed's table: the slot is
// taken from the hash's low bits, so the hash must mix all of its bits into them.
TEST(AppOrigin, KeysAlikeInTheirLowBitsStillGetSlotsOfTheirOwn) {
  const FakeAssetTable fake({{"/index.html", kPage}, {"/print.js", "p"}, {"/probe.js", "q"}, {"/favicon.svg", "f"}});
  for (const char* key : {"/index.html", "/print.js", "/probe.js", "/favicon.svg"}) {
    const EmbeddedFile* file = find_asset(fake.table(), key);
    ASSERT_NE(file, nullptr) << key;
    // The key is compared, not just checked for null, so a lookup that lands on another file's
    // slot fails.
    EXPECT_EQ(file->key, key);
  }
}

TEST(AppOrigin, PercentDecodingKeepsMalformedEscapes) {
  // "%2F" decodes to a slash like any other escape.
  EXPECT_EQ(percent_decode("/a%20b%2Fc"), "/a b/c");
  // A lone '%', invalid hex digits and a truncated escape are all kept as literal text.
  EXPECT_EQ(percent_decode("/100%"), "/100%");
  EXPECT_EQ(percent_decode("/%zz%4"), "/%zz%4");
  // Decoding works on bytes: two escapes give the two bytes of one UTF-8 character.
  EXPECT_EQ(percent_decode("%C3%A9"), "\xC3\xA9");
}

}  // namespace
}  // namespace quorix_telu
