/*
 * Answers requests on the application's own origin from the embedded asset table. A request path
 * is normalised, then tried as a file, a page and a folder index before falling back to the main
 * page, so client routes still load the page. The chosen file is decompressed and typed by its
 * extension, and HTML files also get a Content-Security-Policy built from the fixed directives and
 * the table's script hashes.
 */
#include "shell/assets/app_origin.hpp"

#include <array>
#include <utility>

#include "text/ascii.hpp"
#include "text/percent.hpp"

namespace quorix_telu {
namespace {

// The size check comes first, so substr never starts before the text. Case is ignored, so
// "/A.HTML" matches ".html".
bool ends_with_ci(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && ascii::iequals(text.substr(text.size() - suffix.size()), suffix);
}

// Fixed directives; script-src is added per page. The page connects to its command path only
// (kCommandPath): nothing else of its origin, nothing elsewhere.
constexpr std::string_view kFixedDirectives =
    "default-src 'self'; "
    "img-src 'self' asset: data: blob:; "
    "style-src 'self' 'unsafe-inline'; "
    "connect-src app://localhost/command";

}  // namespace

std::string_view content_type_for(std::string_view path) {
  // The first matching extension wins. "x.mjs" does not match ".js", because its last three
  // characters are "mjs".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".pdf", "application/pdf"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (ends_with_ci(path, extension)) return type;
  }
  return "application/octet-stream";
}

// For example, two build hashes and one inline hash give "... ; script-src 'self' h1 h2 h3": the
// build's hashes come first, then the page's own.
std::string page_policy(const AssetTable& table, const EmbeddedFile& page) {
  std::string policy(kFixedDirectives);
  policy += "; script-src 'self'";
  for (std::string_view hash : table.script_hashes) (policy += ' ') += hash;
  for (std::string_view hash : page.inline_script_hashes) (policy += ' ') += hash;
  return policy;
}

AppOriginReply serve_app_path(const AssetTable& table, std::string_view request_path) {
  // Only one trailing slash is dropped, before decoding, so "/invoices/" and "/invoices" look up
  // the same keys. A bare "/" becomes empty and then serves index.html.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.empty())
    path = "index.html";
  else if (path.front() == '/')
    path.erase(0, 1);

  const EmbeddedFile* file = nullptr;
  // For "/about" the keys tried are "/about", "/about.html", "/about/index.html", then
  // "/index.html". The last lets any unknown route get the page.
  for (const std::string& key :
       {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    if ((file = find_asset(table, key))) break;
  }
  // This happens only when even "/index.html" is absent from the table.
  if (!file) return {500, "text/plain; charset=utf-8", "The page is missing from the program", {}};

  auto bytes = decompress_asset(*file);
  if (!bytes) return {500, "text/plain; charset=utf-8", bytes.error(), {}};

  AppOriginReply reply{200, std::string(content_type_for(file->key)), std::move(bytes).value(), {}};
  // The policy follows the served file's key, so a route answered by the fallback page gets the
  // page's policy too.
  if (ends_with_ci(file->key, ".html")) reply.content_security_policy = page_policy(table, *file);
  return reply;
}

}  // namespace quorix_telu
