/*
 * Serves the companion's built-in files from memory. Each file's bytes are copied once, on first
 * use, into a shared string held by a function-local static, and every later reply points at that
 * same string. fixed_reply builds the 200 reply and adds a Cache-Control header only when one is
 * given. Cache lifetimes differ by file: none for the page, an hour for the manifest, five minutes
 * for the service worker, and a week for the icons.
 */
#include "lan/api/companion_api.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "lan/api/companion_files.hpp"

namespace quorix_telu {
namespace {

using SharedText = std::shared_ptr<const std::string>;

// Each file becomes a string once; every reply then shares it.
SharedText share(std::string_view bytes) { return std::make_shared<const std::string>(bytes); }

HttpResponse fixed_reply(std::string content_type, const SharedText& body, std::string cache_control = {}) {
  HttpHeaders headers;
  // An empty cache_control adds no header at all, which is how the page gets no Cache-Control.
  if (!cache_control.empty()) headers.emplace_back("Cache-Control", std::move(cache_control));
  return HttpResponse{200, std::move(content_type), {}, std::move(headers), body};
}

constexpr const char* kPng = "image/png";
// 604800 seconds is seven days; the PWA icons add "immutable" on top of that.
constexpr const char* kWeek = "public, max-age=604800";
constexpr const char* kWeekImmutable = "public, max-age=604800, immutable";

// The 256-pixel icon serves both the apple-touch-icon route and "256.png", so both share this one
// string.
const SharedText& icon_256() {
  static const SharedText icon = share(companion_files().icon_256);
  return icon;
}

}  // namespace

// The page keeps the phone's token: no other site may show it in a frame (and click through
// it), and no browser may read it as anything but HTML.
HttpResponse serve_companion_page() {
  // The function-local static is built thread-safely on the first call; later calls reuse the same
  // string.
  static const SharedText page = share(companion_files().page);
  HttpResponse reply = fixed_reply("text/html; charset=utf-8", page);
  reply.headers.emplace_back("Content-Security-Policy", "frame-ancestors 'none'");
  reply.headers.emplace_back("X-Frame-Options", "DENY");
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return reply;
}

HttpResponse serve_manifest() {
  static const SharedText manifest = share(companion_files().manifest);
  // 3600 seconds, so one hour.
  return fixed_reply("application/manifest+json; charset=utf-8", manifest, "public, max-age=3600");
}

HttpResponse serve_service_worker() {
  static const SharedText worker = share(companion_files().service_worker);
  // 300 seconds, so five minutes.
  return fixed_reply("application/javascript; charset=utf-8", worker, "public, max-age=300");
}

HttpResponse serve_favicon() {
  static const SharedText favicon = share(companion_files().favicon);
  return fixed_reply("image/svg+xml", favicon, kWeek);
}

HttpResponse serve_apple_touch_icon() { return fixed_reply(kPng, icon_256(), kWeek); }

HttpResponse serve_pwa_icon(const std::string& filename) {
  static const SharedText icon_32 = share(companion_files().icon_32);
  static const SharedText icon_128 = share(companion_files().icon_128);
  static const SharedText icon_512 = share(companion_files().icon_512);
  // Names are compared exactly, so "32.PNG" or "/32.png" fall through to the 404.
  if (filename == "32.png") return fixed_reply(kPng, icon_32, kWeekImmutable);
  if (filename == "128.png") return fixed_reply(kPng, icon_128, kWeekImmutable);
  if (filename == "256.png") return fixed_reply(kPng, icon_256(), kWeekImmutable);
  if (filename == "512.png") return fixed_reply(kPng, icon_512, kWeekImmutable);
  return HttpResponse::empty(404);
}

}  // namespace quorix_telu
