#pragma once
// What a route handler sees of one HTTP exchange.
//
// A handler is called on a worker thread of the server with an HttpExchangePtr. It answers
// in one of two ways, exactly once, from any thread, at once or later:
//
//   exchange->respond(HttpResponse::json(body));         // a whole reply
//
//   auto stream = exchange->start_stream(200, {{"content-type", "text/event-stream"}});
//   stream->write({boost::asio::buffer(*text)}, [text](bool ok) { ... });
//
// A stream is a chunked reply that stays open until the handler calls finish(), the client
// goes away, or the server stops (stop_lan_server ends every open stream). Rules:
// - write() sends one piece; the buffers must stay valid until `done` runs. `done(true)`
//   means the piece was written; `done(false)` means the stream has ended and the piece
//   was dropped. Pieces go out in the order written; wait for `done` before the next write
//   to keep memory bounded (a stream also ends itself if its unsent pieces pass 4 MiB, or if
//   a piece cannot be written within 60 s).
// - on_closed(fn) runs fn once, on the stream's executor, when the stream ends for any
//   reason (at once if it already has). Drop everything that holds the executor (timers)
//   by then: the server's threads stop soon after.
// - executor() is the stream's strand: timers and work bound to it never run at the same
//   time as the stream's own callbacks. post() runs a function there unless the stream has
//   ended (then the function is dropped).
//
// If a handler drops the exchange without answering, the client gets a bare 500.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <nlohmann/json.hpp>

namespace quorix_telu {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;   // as sent, e.g. "GET"
  std::string target;   // the raw request target
  std::string path;     // the raw path, not decoded
  std::string query;    // the raw query after '?', empty when none
  HttpHeaders headers;  // in arrival order, names as sent
  std::string body;     // read for routes that take JSON only
  // Routes that take JSON: the first JSON value of the body (see json_reader.hpp).
  nlohmann::json json;
  std::set<std::string> repeated_json_keys;
  // Routes that take it as sorted text instead: that value written compact and sorted
  // (see sorted_json_text.hpp).
  std::shared_ptr<const std::string> json_text;
  // Path parameters (":invoiceId" -> "invoiceId"), percent-decoded, valid UTF-8.
  std::map<std::string, std::string> params;
  // The current token as the head showed it, as the route's access reads it (router.hpp);
  // empty when it did not. Handlers that need the token are reached only with it.
  std::string token;

  // The first header of that name (names compare without regard to case), or null.
  const std::string* header(std::string_view name) const;
};

struct HttpResponse {
  unsigned status = 200;
  std::string content_type;  // no Content-Type header when empty
  std::string body;
  HttpHeaders headers;  // further headers
  // When set, sent instead of `body`: a large text kept elsewhere (a cache) goes out as is,
  // without a copy per reply. The text must not change while it is shared.
  std::shared_ptr<const std::string> shared_body;

  static HttpResponse empty(unsigned status) { return HttpResponse{status, {}, {}, {}, {}}; }
  static HttpResponse json(std::string body) { return HttpResponse{200, "application/json", std::move(body), {}, {}}; }
  static HttpResponse json(std::shared_ptr<const std::string> body) {
    return HttpResponse{200, "application/json", {}, {}, std::move(body)};
  }
  static HttpResponse text(unsigned status, std::string body) {
    return HttpResponse{status, "text/plain; charset=utf-8", std::move(body), {}, {}};
  }
};

class HttpBodyStream {
 public:
  virtual ~HttpBodyStream() = default;
  virtual void write(std::vector<boost::asio::const_buffer> piece, std::function<void(bool ok)> done) = 0;
  virtual void finish() = 0;
  virtual void on_closed(std::function<void()> fn) = 0;
  virtual bool closed() const = 0;
  virtual boost::asio::any_io_executor executor() const = 0;
  virtual void post(std::function<void()> fn) = 0;
};
using HttpBodyStreamPtr = std::shared_ptr<HttpBodyStream>;

class HttpExchange {
 public:
  virtual ~HttpExchange() = default;
  virtual const HttpRequest& request() const = 0;
  virtual void respond(HttpResponse response) = 0;
  // The reply's head goes out at once with chunked transfer coding; `headers` should name
  // the content type. Returns a stream that is already closed when the client is gone.
  virtual HttpBodyStreamPtr start_stream(unsigned status, HttpHeaders headers) = 0;
};
using HttpExchangePtr = std::shared_ptr<HttpExchange>;

}  // namespace quorix_telu
