/*
 * Answers the web view's two custom schemes. Each handler builds a body and a fresh set of
 * response headers, and every path ends in respond. respond wraps the body in a memory stream,
 * copies Content-Type into the response, adds nosniff and finishes the request. The app handler
 * sends the print-font and command paths to their own answerers and serves everything else from
 * the embedded assets. The file handler resolves a stored file from the raw URI and serves all of
 * it or one byte range. CommandReply turns a command's body into a stream ahead of time, and
 * answer_command_request later finishes the request with it.
 */
#include "shell/gtk/scheme_handlers.hpp"

#include <algorithm>
#include <fstream>
#include <string>

#include "shell/assets/app_origin.hpp"
#include "shell/bridge/page_refusal.hpp"
#include "shell/files/stored_files.hpp"
#include "shell/gtk/heap_release.hpp"
#include "shell/print/print_font_request.hpp"
#include "shell/print/print_fonts.hpp"

namespace quorix_telu {
namespace {

// A reply's body as a stream that owns its text: made on any thread, so a document's text is
// moved in where it was made, and never copied on the main thread.
GInputStream* body_stream(std::string body) {
  // The string stays on the heap until GLib drops the last reference to the bytes. The free
  // function then hands it to delete_text, so the stream keeps the text alive without a copy.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete_text(static_cast<std::string*>(data)); }, owned);
  // The stream holds its own reference to the bytes, so this one is dropped at once.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  return stream;
}

// Content-Type goes into the headers (nosniff checks it there) and into the response's own
// content type, which decides whether the view shows the page at all. Takes the stream.
void respond(WebKitURISchemeRequest* request, int status, const char* reason, GInputStream* stream, gint64 size,
             SoupMessageHeaders* headers) {
  // size is the body's length in bytes. From here, respond owns the headers and one reference to
  // the stream.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  if (const char* type = soup_message_headers_get_one(headers, "Content-Type")) {
    webkit_uri_scheme_response_set_content_type(response, type);
  }
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Both the response and the stream reference end here, so every caller must pass a stream
  // reference of its own.
  g_object_unref(response);
  g_object_unref(stream);
}

void respond(WebKitURISchemeRequest* request, int status, const char* reason, std::string body,
             SoupMessageHeaders* headers) {
  // The size is read before the move, since body is left empty afterwards.
  const auto size = static_cast<gint64>(body.size());
  respond(request, status, reason, body_stream(std::move(body)), size, headers);
}

SoupMessageHeaders* new_headers() { return soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE); }

// A printed page's font (see print/print_fonts.hpp): a few milliseconds of fontconfig and
// HarfBuzz, done here on the main thread.
void answer_print_font(WebKitURISchemeRequest* request) {
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  // The query is what follows the first '?', cut at '#'. A URI ending in "?family=x#top" gives
  // "family=x"; a URI without '?' gives an empty query.
  const std::size_t mark = uri.find('?');
  const std::string_view query = mark == std::string_view::npos ? std::string_view{} : uri.substr(mark + 1);
  PrintFontReply reply = serve_print_font(query.substr(0, query.find('#')));
  SoupMessageHeaders* headers = new_headers();
  // Only a served font gets headers; any other status goes out with no Content-Type.
  if (reply.status == 200) {
    soup_message_headers_replace(headers, "Content-Type", reply.content_type.c_str());
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
  }
  respond(request, reply.status,
          reply.status == 200   ? "OK"
          : reply.status == 400 ? "Bad Request"
                                : "Not Found",
          std::move(reply.body), headers);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* routes = static_cast<const AppSchemeRoutes*>(user_data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A null path skips both special routes and is served as "/" from the assets.
  if (path && path == kPrintFontPath) return answer_print_font(request);
  // Command calls take this route only when a handler is installed; otherwise the path is looked
  // up among the assets.
  if (path && path == kCommandPath && routes->command) return routes->command(request, routes->command_data);
  AppOriginReply reply = serve_app_path(*routes->assets, path ? path : "/");
  SoupMessageHeaders* headers = new_headers();
  soup_message_headers_replace(headers, "Content-Type", reply.content_type.c_str());
  if (!reply.content_security_policy.empty()) {
    soup_message_headers_replace(headers, "Content-Security-Policy", reply.content_security_policy.c_str());
  }
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  // Any asset status other than 200 is labelled Internal Server Error.
  respond(request, reply.status, reply.status == 200 ? "OK" : "Internal Server Error", std::move(reply.body), headers);
}

// An empty body with the app origin allowed, so the page can read the refusal's status across
// origins. 404 is labelled Not Found, and every other status Forbidden.
void refuse(WebKitURISchemeRequest* request, int status) {
  SoupMessageHeaders* headers = new_headers();
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", kAppOrigin);
  respond(request, status, status == 404 ? "Not Found" : "Forbidden", {}, headers);
}

void on_file_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* root = static_cast<const std::filesystem::path*>(user_data);
  // The raw URI keeps escapes (an escaped slash must stay visible), so take the path from it.
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = std::string(kFileScheme) + "://localhost";
  // Only URIs that begin with the scheme followed by "://localhost" are served. Any other host is
  // refused with 403.
  if (uri.compare(0, prefix.size(), prefix) != 0) return refuse(request, 403);
  std::string escaped = uri.substr(prefix.size());
  // Query and fragment are cut off, so a raw path such as "/a%2Fb?x" reaches resolve_stored_file
  // as "/a%2Fb".
  escaped = escaped.substr(0, escaped.find_first_of("?#"));

  const StoredFileLookup lookup = resolve_stored_file(*root, escaped);
  if (lookup.status != 200) return refuse(request, lookup.status);

  // Opened at its end so that tellg gives the size. A file that cannot be opened is refused with
  // 403.
  std::ifstream file(lookup.path, std::ios::binary | std::ios::ate);
  if (!file) return refuse(request, 403);
  const auto file_size = static_cast<std::uint64_t>(file.tellg());

  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range_header = request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
  // The result has three cases: a failure (416), an empty range (the whole file), or a first and
  // last byte.
  auto range = parse_byte_range(range_header ? range_header : "", file_size);

  SoupMessageHeaders* headers = new_headers();
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", kAppOrigin);
  soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
  if (!range) {
    soup_message_headers_replace(headers, "Content-Range", ("bytes */" + std::to_string(file_size)).c_str());
    return respond(request, 416, "Range Not Satisfiable", {}, headers);
  }

  const std::uint64_t first = range.value() ? range.value()->first : 0;
  // A range with first 100 and last 199 gives a length of 100. With no range, the body starts at 0
  // and covers the whole file.
  const std::uint64_t length = range.value() ? range.value()->last - first + 1 : file_size;
  std::string body(length, '\0');
  file.seekg(static_cast<std::streamoff>(first));
  file.read(body.data(), static_cast<std::streamsize>(length));
  // When fewer bytes are read than asked, the call is refused with 403. The headers made above are
  // freed first, because refuse makes its own.
  if (static_cast<std::uint64_t>(file.gcount()) != length) {
    soup_message_headers_unref(headers);
    return refuse(request, 403);
  }

  // The content type is judged from the file's first 16 bytes, never from the range's. For a range
  // that does not start at 0, the file's start is read again.
  std::string head(body.data(), std::min<std::size_t>(body.size(), 16));
  if (first != 0) {
    std::ifstream start(lookup.path, std::ios::binary);
    char buffer[16] = {};
    start.read(buffer, sizeof buffer);
    head.assign(buffer, static_cast<std::size_t>(start.gcount()));
  }
  soup_message_headers_replace(headers, "Content-Type", stored_file_content_type(lookup.path, head).c_str());
  if (range.value()) {
    // The last byte is inclusive: first 100 and length 100 in a 1000-byte file give "bytes
    // 100-199/1000".
    const std::string content_range =
        "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) + "/" + std::to_string(file_size);
    soup_message_headers_replace(headers, "Content-Range", content_range.c_str());
    return respond(request, 206, "Partial Content", std::move(body), headers);
  }
  respond(request, 200, "OK", std::move(body), headers);
}

}  // namespace

// A refusal sends its refusal text as the body. Either body moves into the stream, so only the
// stream keeps it.
CommandReply::CommandReply(PageReply answer) : ok_(answer.ok) {
  std::string body = ok_ ? std::move(answer.body) : page_refusal_text(answer);
  size_ = static_cast<gint64>(body.size());
  stream_ = body_stream(std::move(body));
}

// Copies share one stream, and each copy holds its own reference.
CommandReply::CommandReply(const CommandReply& other)
    : ok_(other.ok_), size_(other.size_), stream_(G_INPUT_STREAM(g_object_ref(other.stream_))) {}

CommandReply::~CommandReply() { g_object_unref(stream_); }

void answer_command_request(WebKitURISchemeRequest* request, const CommandReply& reply) {
  SoupMessageHeaders* headers = new_headers();
  soup_message_headers_replace(headers, "Content-Type",
                               reply.ok_ ? "application/json; charset=utf-8" : "text/plain; charset=utf-8");
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  // respond releases one stream reference, so it is given a new one and the reply keeps its own.
  respond(request, reply.ok_ ? 200 : 400, reply.ok_ ? "OK" : "Bad Request", G_INPUT_STREAM(g_object_ref(reply.stream_)),
          reply.size_, headers);
}

void register_app_scheme(WebKitWebContext* context, const AppSchemeRoutes* routes) {
  // The routes are stored as the callback's data with no destroy function, which is why they must
  // outlive the context. The const_cast only fits GLib's gpointer.
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_app_request, const_cast<AppSchemeRoutes*>(routes),
                                         nullptr);
  // Registered as secure, so WebKit treats pages from this scheme as it treats https.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), kAppScheme);
}

void register_file_scheme(WebKitWebContext* context, const std::filesystem::path* app_data_dir) {
  webkit_web_context_register_uri_scheme(context, kFileScheme, on_file_request,
                                         const_cast<std::filesystem::path*>(app_data_dir), nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kFileScheme);
  // CORS is enabled so that the app origin's page can fetch stored files, which matches the
  // Access-Control-Allow-Origin header set on every answer.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kFileScheme);
}

}  // namespace quorix_telu
