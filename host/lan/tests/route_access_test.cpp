// Who reaches which route: the real route table and handlers on 127.0.0.1, each handler
// counting its runs, asked with no token, a wrong one, the Bearer header and the query.

#include <map>
#include <mutex>
#include <string>

#include "lan/http/http_refusals.hpp"
#include "lan/tests/data_api_fixture.hpp"

namespace quorix_telu::testing {
namespace {

// Counts each route's handler runs, by "METHOD pattern".
class HandlerRuns {
 public:
  std::function<RouteHandler(const Route&)> wrapper() {
    return [this](const Route& route) -> RouteHandler {
      return [this, name = route.method + " " + route.pattern, inner = route.handler](const HttpExchangePtr& exchange) {
        {
          std::lock_guard lock(mutex_);
          ++runs_[name];
        }
        inner(exchange);
      };
    };
  }

  int of(const std::string& name) {
    std::lock_guard lock(mutex_);
    return runs_[name];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> runs_;
};

// The reply's head alone (an event stream's body never ends), on a connection of its own.
Reply head_of(std::uint16_t port, const std::string& request) {
  Connection conn(port);
  EXPECT_TRUE(conn.send(request));
  EXPECT_TRUE(conn.read_until([](const std::string& data) { return data.find("\r\n\r\n") != std::string::npos; }));
  auto head = take_head(conn.buffer());
  if (!head) return {};
  if (const auto length = head->header("content-length")) {
    conn.read_until([&](const std::string& data) { return data.size() >= std::stoul(*length); });
  }
  head->body = conn.buffer();
  return *head;
}

struct RouteCase {
  std::string route;  // "METHOD pattern" as the table names it
  std::string target;
  std::string body;  // sent with a JSON type when not empty
  // The status with no token, a wrong one (header and query), the Bearer header, the query.
  int none, wrong, bearer, query;
};

const std::string kWrongToken(40, 'x');

TEST(LanRouteAccess, TheTableSaysWhoReachesEachHandler) {
  HandlerRuns runs;
  DataServer server({.wrap_handler = runs.wrapper()});
  server.desktop_write(R"({"invoices":[{"id":"i1","total":5}]})");
  const RouteCase cases[] = {
      {"GET /api/lan/me", "/api/lan/me", "", 401, 401, 200, 401},
      {"GET /api/lan/state", "/api/lan/state", "", 401, 401, 200, 401},
      {"GET /api/lan/invoices", "/api/lan/invoices", "", 401, 401, 200, 401},
      {"GET /api/lan/invoices/:invoiceId", "/api/lan/invoices/i1", "", 401, 401, 200, 401},
      // Last of the document's readers: it replaces the document.
      {"PUT /api/lan/state", "/api/lan/state", "{}", 401, 401, 200, 401},
      // Only the event stream takes the token in the query.
      {"GET /api/lan/events", "/api/lan/events", "", 401, 401, 200, 200},
      {"GET /", "/", "", 200, 200, 200, 200},
      {"GET /api/lan/health", "/api/lan/health", "", 200, 200, 200, 200},
      {"GET /api/lan/bootstrap", "/api/lan/bootstrap", "", 200, 200, 200, 200},
      {"GET /api/lan/diagnostics", "/api/lan/diagnostics", "", 200, 200, 200, 200},
  };
  for (const auto& c : cases) {
    const std::string method = c.route.substr(0, c.route.find(' '));
    const struct {
      const char* name;
      std::string query;
      std::string headers;
      int status;
    } forms[] = {
        {"no token", "", "", c.none},
        {"wrong token", "?token=" + kWrongToken, "Authorization: Bearer " + kWrongToken + "\r\n", c.wrong},
        {"Bearer", "", "Authorization: Bearer " + kTestToken + "\r\n", c.bearer},
        {"query", "?token=" + kTestToken, "", c.query},
    };
    for (const auto& form : forms) {
      SCOPED_TRACE(c.route + ", " + form.name);
      std::string headers = form.headers;
      if (!c.body.empty()) {
        // A write from a phone that has read what is stored now.
        headers += "Content-Type: application/json\r\nIf-Match: " + server.stored_tag() +
                   "\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n";
      }
      const int before = runs.of(c.route);
      const Reply reply = head_of(server.port, method + " " + c.target + form.query +
                                                   " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n" + c.body);
      EXPECT_EQ(reply.status, form.status);
      // A refused request never reaches its handler; any other does, once.
      EXPECT_EQ(runs.of(c.route) - before, form.status == 401 ? 0 : 1);
      if (form.status == 401) {
        EXPECT_EQ(reply.body, "");
      }
    }
  }
  EXPECT_EQ(server.stored_text(), "{}");  // the one PUT with the token
}

// A route that takes no query token neither opens for it nor lets it raise the body limit.
TEST(LanRouteAccess, AQueryTokenIsNoCredentialWhereTheRouteDoesNotTakeIt) {
  constexpr std::size_t kMiB = 1'048'576;
  DataServer server;
  server.desktop_write("kept");
  const std::string head = "PUT /api/lan/state?token=" + kTestToken +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: ";
  const Reply large = head_of(server.port, head + std::to_string(3 * kMiB) + "\r\n\r\n");
  EXPECT_EQ(large.status, 413);
  EXPECT_EQ(large.body, "Failed to buffer the request body: length limit exceeded");
  EXPECT_EQ(head_of(server.port, head + "2\r\n\r\n{}").status, 401);
  EXPECT_EQ(server.stored_text(), "kept");
}

// Pairing data that cannot be read refuses every route that needs the token, in either form,
// with 500, before its handler; routes that need none still answer.
TEST(LanRouteAccess, UnreadablePairingDataRefusesTokenRoutesWith500) {
  HandlerRuns runs;
  DataServer server({.wrap_handler = runs.wrapper()});
  server.state.auth->break_lock();
  const std::string bearer = "Authorization: Bearer " + kTestToken + "\r\n";
  const struct {
    std::string route;
    std::string request;
    int status;
  } cases[] = {
      {"GET /api/lan/me", get_request("/api/lan/me", bearer), 500},
      {"GET /api/lan/state", get_request("/api/lan/state", bearer), 500},
      {"GET /api/lan/invoices", get_request("/api/lan/invoices", bearer), 500},
      {"GET /api/lan/events", get_request("/api/lan/events", bearer), 500},
      {"GET /api/lan/events", get_request("/api/lan/events?token=" + kTestToken), 500},
      {"GET /api/lan/health", get_request("/api/lan/health", bearer), 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const int before = runs.of(c.route);
    EXPECT_EQ(head_of(server.port, c.request).status, c.status);
    EXPECT_EQ(runs.of(c.route) - before, c.status == 500 ? 0 : 1);
  }
}

}  // namespace
}  // namespace quorix_telu::testing
