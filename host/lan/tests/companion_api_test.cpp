// The companion's page and files as a phone receives them over a real socket: exact status,
// headers and bytes.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "lan/api/companion_files.hpp"
#include "lan/tests/data_api_fixture.hpp"

namespace quorix_telu::testing {
namespace {

// Options for a server with no paired token and no desktop window. The tests below still get 200
// while sending a bogus token, which shows these files are served without authorization.
DataServerOptions unpaired() {
  DataServerOptions options;
  options.paired = false;
  options.with_desktop = false;
  return options;
}

// Every byte printable ASCII, a newline or a tab.
bool plain_ascii(std::string_view text) {
  // Each byte is read as unsigned, so any byte at 0x80 or above fails, as does every control
  // character other than newline and tab.
  for (const unsigned char c : text) {
    if (!(c == '\n' || c == '\t' || (c >= 0x20 && c <= 0x7e))) return false;
  }
  return true;
}

// A set compares which headers are present, regardless of their order.
std::set<std::string> header_names(const Reply& reply) {
  std::set<std::string> names;
  for (const auto& [name, value] : reply.headers) {
    if (name != "connection") names.insert(name);  // the test client asks to close
  }
  return names;
}

// One served file: the path to request, the exact content-type, the cache-control expected
// (nullopt means the header must be absent), and the bytes the reply must equal.
struct FixedFile {
  std::string target;
  std::string content_type;
  std::optional<std::string> cache_control;
  std::string_view body;
};

TEST(CompanionApi, FixedFilesWithTheirExactHeaders) {
  const CompanionFiles& files = companion_files();
  // apple-touch-icon serves the 256 icon bytes without "immutable". The path 128%2Epng must be
  // percent-decoded to 128.png before it matches.
  const FixedFile cases[] = {
      {"/", "text/html; charset=utf-8", std::nullopt, files.page},
      {"/manifest.webmanifest", "application/manifest+json; charset=utf-8", "public, max-age=3600", files.manifest},
      {"/sw.js", "application/javascript; charset=utf-8", "public, max-age=300", files.service_worker},
      {"/favicon.svg", "image/svg+xml", "public, max-age=604800", files.favicon},
      {"/apple-touch-icon.png", "image/png", "public, max-age=604800", files.icon_256},
      {"/pwa/icon/32.png", "image/png", "public, max-age=604800, immutable", files.icon_32},
      {"/pwa/icon/128.png", "image/png", "public, max-age=604800, immutable", files.icon_128},
      {"/pwa/icon/128%2Epng", "image/png", "public, max-age=604800, immutable", files.icon_128},
      {"/pwa/icon/256.png", "image/png", "public, max-age=604800, immutable", files.icon_256},
      {"/pwa/icon/512.png", "image/png", "public, max-age=604800, immutable", files.icon_512},
  };
  DataServer server(unpaired());
  for (const auto& file : cases) {
    // An empty body would make the byte and content-length checks pass for any reply.
    ASSERT_FALSE(file.body.empty()) << file.target;
    // A query string, or headers the handlers do not read, change nothing.
    for (const std::string suffix : {"", "?v=2&code=123456"}) {
      const std::string target = file.target + suffix;
      // A bogus token and a request for compression; the exact content-length and byte checks
      // below show that neither changes the reply.
      RequestSpec spec{"GET", target, {{"Accept-Encoding", "br, gzip"}, {"Authorization", "Bearer x"}}, std::nullopt};
      const Reply reply = http_request(server.port, spec);
      EXPECT_EQ(reply.status, 200) << target;
      EXPECT_EQ(reply.header("content-type"), file.content_type) << target;
      EXPECT_EQ(reply.header("cache-control"), file.cache_control) << target;
      EXPECT_EQ(reply.header("content-length"), std::to_string(file.body.size())) << target;
      // The whole header set is compared, so any extra header fails the test.
      std::set<std::string> expected{"content-type", "content-length"};
      if (file.cache_control) expected.insert("cache-control");
      if (file.target == "/") {
        // The page keeps the token: never framed, never read as another type.
        expected.insert({"content-security-policy", "x-frame-options", "x-content-type-options"});
        EXPECT_EQ(reply.header("content-security-policy"), "frame-ancestors 'none'");
        EXPECT_EQ(reply.header("x-frame-options"), "DENY");
        EXPECT_EQ(reply.header("x-content-type-options"), "nosniff");
      }
      EXPECT_EQ(header_names(reply), expected) << target;
      EXPECT_TRUE(reply.body == file.body) << target;
    }
  }
}

// Lookalikes of valid paths: a wrong size, an upper-case extension, an encoded space before the
// name or an encoded NUL after it, a trailing segment or slash, and a bare directory path. Each
// must give 404 with an empty body and neither content-type nor cache-control.
TEST(CompanionApi, UnknownIconsAndPathsAreEmpty404s) {
  DataServer server(unpaired());
  for (const std::string target :
       {"/pwa/icon/64.png", "/pwa/icon/128.PNG", "/pwa/icon/icon.png", "/pwa/icon/%20128.png", "/pwa/icon/128.png%00",
        "/pwa/icon/", "/pwa/icon/128.png/x", "/pwa/icon", "/index.html", "/sw.js/"}) {
    const Reply reply = server.get(target, false);
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_EQ(reply.body, "") << target;
    EXPECT_FALSE(reply.header("content-type")) << target;
    EXPECT_FALSE(reply.header("cache-control")) << target;
  }
}

// A percent escape the HTTP layer cannot decode is refused with 400 and a plain-text "Invalid URL:
// " message, instead of 404 from the routes.
TEST(CompanionApi, UndecodableIconNameAndOtherMethodsAreRefusedByTheHttpLayer) {
  DataServer server(unpaired());
  const Reply bad = server.get("/pwa/icon/%FF.png", false);
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_TRUE(bad.body.starts_with("Invalid URL: ")) << bad.body;

  for (const auto& [method, target] :
       {std::pair{"POST", "/"}, std::pair{"PUT", "/sw.js"}, std::pair{"DELETE", "/pwa/icon/128.png"}}) {
    // Each method is sent with an empty string body rather than none; every one must give 405 with
    // an empty body.
    const Reply reply = http_request(server.port, RequestSpec{method, target, {}, std::string()});
    EXPECT_EQ(reply.status, 405) << method << " " << target;
    EXPECT_EQ(reply.body, "") << method << " " << target;
  }
}

TEST(CompanionFiles, ManifestAndFaviconAreTheirExactTexts) {
  const CompanionFiles& files = companion_files();
  // The manifest's icons name the 128, 256 and 512 paths, each of which the first test serves.
  EXPECT_EQ(files.manifest, R"({
    "name": "Quorix Telu Mobile",
    "short_name": "Quorix Telu",
    "id": "/",
    "start_url": "/",
    "scope": "/",
    "display": "standalone",
    "orientation": "portrait",
    "background_color": "#c4a882",
    "theme_color": "#c4a882",
    "description": "Facturation mobile Quorix Telu sur reseau LAN",
    "icons": [
        {
            "src": "/pwa/icon/128.png",
            "sizes": "128x128",
            "type": "image/png",
            "purpose": "any"
        },
        {
            "src": "/pwa/icon/256.png",
            "sizes": "256x256",
            "type": "image/png",
            "purpose": "any"
        },
        {
            "src": "/pwa/icon/512.png",
            "sizes": "512x512",
            "type": "image/png",
            "purpose": "any"
        }
    ]
})");
  EXPECT_EQ(files.favicon,
            "<svg width=\"180\" height=\"180\" viewBox=\"0 0 180 180\" fill=\"none\" "
            "xmlns=\"http://www.w3.org/2000/svg\">\n"
            "<rect width=\"180\" height=\"180\" rx=\"36\" fill=\"#FF3C00\"/>\n"
            "</svg>\n");
}

TEST(CompanionFiles, TextFilesArePlainAscii) {
  const CompanionFiles& files = companion_files();
  for (const auto& [name, text] :
       {std::pair{"page", files.page}, std::pair{"manifest", files.manifest},
        std::pair{"service worker", files.service_worker}, std::pair{"favicon", files.favicon}}) {
    EXPECT_TRUE(plain_ascii(text)) << name;
  }
  EXPECT_TRUE(files.page.starts_with("<!doctype html>") || files.page.starts_with("<!DOCTYPE html>"));
  EXPECT_EQ(files.page.find("/*@COMPANION_"), std::string_view::npos);
  EXPECT_NE(files.service_worker.find("\"quorix-telu-mobile-v1\""), std::string_view::npos);
}

// Reads four bytes starting at `at` as one big-endian value, most significant first; for example,
// bytes 00 00 02 00 give 512.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

TEST(CompanionFiles, IconsArePngsOfTheirSizeIn8BitRgba) {
  const CompanionFiles& files = companion_files();
  for (const auto& [size, png] : {std::pair{32u, files.icon_32}, std::pair{128u, files.icon_128},
                                  std::pair{256u, files.icon_256}, std::pair{512u, files.icon_512}}) {
    // Longer than the signature plus a full IHDR chunk with its CRC (8+4+4+13+4 = 33 bytes), so
    // every offset read below is in range.
    ASSERT_GT(png.size(), 33u) << size;
    EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8)) << size;
    // Offset 12 comes after the signature and the first chunk's 4-byte length; PNG requires IHDR
    // to be the first chunk.
    EXPECT_EQ(png.substr(12, 4), "IHDR") << size;
    // Width at offset 16 and height at offset 20 must both equal the size, so each icon is square.
    EXPECT_EQ(big_endian(png, 16), size);
    EXPECT_EQ(big_endian(png, 20), size);
    EXPECT_EQ(png[24], 8) << size;  // bits per channel
    EXPECT_EQ(png[25], 6) << size;  // RGBA
    EXPECT_EQ(png[28], 0) << size;  // not interlaced
  }
}

}  // namespace
}  // namespace quorix_telu::testing
