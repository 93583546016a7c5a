// GET /companion through a real socket: the idle and running states, hostile status texts,
// and a status that cannot be read.

#include "lan/api/status_page.hpp"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "lan/lan_commands.hpp"
#include "lan/tests/data_api_fixture.hpp"
#include "lan_test_client.hpp"

namespace quorix_telu {
namespace {

// Counts overlapping matches, because each search resumes one character after the last hit: "aa"
// in "aaa" counts 2.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Every list item, including the fallback one, opens with this exact prefix, so expected strings
// are built from it.
const std::string kItem = R"(<li style="margin: 4px 0;">)";

TEST(LanStatusPage, AddressItems) {
  // Covers a primary entry with an interface name, a non-primary one without a name, and one whose
  // name holds every HTML-special character.
  const auto items = render_lan_url_items({
      {"http://192.168.1.20:8787", "192.168.1.20", "Wi-Fi", true},
      {"http://10.0.0.4:8787", "10.0.0.4", std::nullopt, false},
      {"http://10.0.0.5:8787", "10.0.0.5", "eth<0>&\"'", false},
  });
  ASSERT_EQ(items.size(), 3u);
  // A primary entry gets " (primaire)" after its code element, and a name follows after " " plus
  // the UTF-8 bullet.
  EXPECT_EQ(items[0], kItem + "<code>http://192.168.1.20:8787</code> (primaire) \xE2\x80\xA2 Wi-Fi</li>");
  // With neither the primary mark nor a name, only the single separating space remains before the
  // closing tag.
  EXPECT_EQ(items[1], kItem + "<code>http://10.0.0.4:8787</code> </li>");
  // A non-primary entry with a name keeps two spaces, the empty primary slot plus the space before
  // the bullet; quote and apostrophe are escaped as &quot; and &apos;.
  EXPECT_EQ(items[2], kItem + "<code>http://10.0.0.5:8787</code>  \xE2\x80\xA2 eth&lt;0&gt;&amp;&quot;&apos;</li>");
  EXPECT_TRUE(render_lan_url_items({}).empty());
}

TEST(LanStatusPage, IdleServerShowsFallbacks) {
  testing::DataServer server;
  // A query string, even one with a code and a bad percent escape, does not change the page.
  for (const std::string target : {"/companion", "/companion?code=123456&x=%FF"}) {
    const auto reply = server.get(target, false);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8");
    EXPECT_FALSE(reply.header("cache-control"));
    EXPECT_TRUE(reply.body.starts_with("<!doctype html>\n<html lang=\"fr\">"));
    EXPECT_NE(reply.body.find("URL: <strong>http://0.0.0.0</strong>"), std::string::npos);
    EXPECT_NE(reply.body.find("Code appairage: <strong>------</strong>"), std::string::npos);
    EXPECT_NE(reply.body.find("État serveur: <strong>inactif</strong>"), std::string::npos);
    EXPECT_NE(reply.body.find(R"(<ul style="margin: 6px 0 0 20px; padding: 0; color: #4f473b;">)" + kItem +
                              "Aucune URL LAN détectée.</li></ul>"),
              std::string::npos);
    // No warning block is rendered when the status carries no network warning.
    EXPECT_EQ(reply.body.find("class=\"warn\""), std::string::npos);
    EXPECT_NE(reply.body.find(R"(<input id="code" value="------">)"), std::string::npos);
    EXPECT_NE(reply.body.find(R"(<pre id="out">{"ok":true,"service":"quorix-telu-lan"}</pre>)"), std::string::npos);
    EXPECT_EQ(reply.body.find("{{"), std::string::npos);  // every slot filled
  }
  // Not a route of any other method.
  EXPECT_EQ(testing::http_request(server.port, {"POST", "/companion", {}, "x"}).status, 405);
}

TEST(LanStatusPage, HostileStatusTextsShowAsText) {
  testing::DataServer server;
  {
    // The braces end the guard's scope, so the status is written and released before the request
    // is made.
    auto status = server.state.status->lock();
    (*status)->enabled = false;
    (*status)->starting = true;
    (*status)->lan_url = "http://x/\"><script>alert(1)</script>";
    (*status)->pair_code = "\"><img src=x onerror=alert(2)>";
    (*status)->lan_urls = {
        {"http://x/<b>", "x", "<img src=x onerror=alert(3)>", true},
        {"http://y/", "y", "Ethernet & 'LAN' {{warning}}", false},
    };
    (*status)->network_warning = "</div><script>alert(4)</script> l'adresse";
  }
  const auto reply = server.get("/companion", false);
  ASSERT_EQ(reply.status, 200);
  const std::string& page = reply.body;
  // Only the page's own script tag may appear; each injected tag must arrive escaped.
  EXPECT_EQ(count_of(page, "<script"), 1u);  // the page's own
  EXPECT_EQ(count_of(page, "<img"), 0u);
  EXPECT_EQ(count_of(page, "<b>"), 0u);
  EXPECT_NE(page.find("URL: <strong>http://x/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;</strong>"),
            std::string::npos);
  const std::string code = "&quot;&gt;&lt;img src=x onerror=alert(2)&gt;";
  EXPECT_NE(page.find("Code appairage: <strong>" + code + "</strong>"), std::string::npos);
  EXPECT_NE(page.find(R"(<input id="code" value=")" + code + "\">"), std::string::npos);
  // A status that is starting but not enabled is shown as "démarrage".
  EXPECT_NE(page.find("État serveur: <strong>démarrage</strong>"), std::string::npos);
  // The "{{warning}}" inside an interface name stays literal text in the output.
  EXPECT_NE(
      page.find(kItem +
                "<code>http://x/&lt;b&gt;</code> (primaire) \xE2\x80\xA2 &lt;img src=x onerror=alert(3)&gt;</li>" +
                kItem + "<code>http://y/</code>  \xE2\x80\xA2 Ethernet &amp; &apos;LAN&apos; {{warning}}</li></ul>"),
      std::string::npos);
  EXPECT_NE(page.find("<div class=\"warn\" style=\"margin-top: 10px;\">&lt;/div&gt;&lt;script&gt;alert(4)"
                      "&lt;/script&gt; l&apos;adresse</div>"),
            std::string::npos);
  // A value that looks like a slot is not filled again.
  EXPECT_EQ(count_of(page, "class=\"warn\""), 1u);
}

TEST(LanStatusPage, BrokenStatusLockAnswers500Empty) {
  testing::DataServer server;
  // An unreadable status makes the route answer 500 with no body and no content type, rather than
  // a page built from fallbacks.
  server.state.status->break_lock();
  const auto reply = server.get("/companion", false);
  EXPECT_EQ(reply.status, 500);
  EXPECT_TRUE(reply.body.empty());
  EXPECT_FALSE(reply.header("content-type"));
}

TEST(LanStatusPage, RunningServerShowsItsStatusButNeverTheToken) {
  // Uses a real started server instead of the fixture, so the status holds a live pair code and
  // possibly real LAN addresses.
  LanServerState state = LanServerState::create(AppStateStore::create());
  const auto port = testing::free_port();
  auto started = start_lan_server("Zq7pin", port, state);
  ASSERT_TRUE(started.ok()) << started.error();
  const LanServerStatus status = started.value();

  // Pairing with the live code and the PIN yields a token, which the page must then not contain.
  const auto paired = testing::exchange(
      port,
      testing::json_request("POST", "/api/lan/pair", R"({"code":")" + *status.pair_code + R"(","pin":"Zq7pin"})"));
  ASSERT_EQ(paired->status, 200);
  const std::string token = nlohmann::json::parse(paired->body)["token"].get<std::string>();

  const auto reply = testing::exchange(port, testing::get_request("/companion"));
  // The expected page is rendered from the status read after the request and before the server
  // stops.
  const std::string expected = render_lan_status_page(get_lan_server_status(state).value());
  (void)stop_lan_server(state);
  ASSERT_EQ(reply->status, 200);
  const std::string& page = reply->body;
  EXPECT_NE(page.find("Code appairage: <strong>" + *status.pair_code + "</strong>"), std::string::npos);
  EXPECT_NE(page.find(R"(<input id="code" value=")" + *status.pair_code + "\">"), std::string::npos);
  EXPECT_NE(page.find("État serveur: <strong>actif</strong>"), std::string::npos);
  EXPECT_NE(page.find("URL: <strong>" + status.lan_url.value_or("http://0.0.0.0") + "</strong>"), std::string::npos);
  // Detected addresses depend on the machine's interfaces, so both the empty and non-empty
  // outcomes are checked.
  if (status.lan_urls.empty()) {
    EXPECT_NE(page.find("Aucune URL LAN détectée."), std::string::npos);
  } else {
    std::string items;
    for (const auto& item : render_lan_url_items(status.lan_urls)) items += item;
    EXPECT_NE(page.find(items + "</ul>"), std::string::npos);
  }
  ASSERT_TRUE(status.network_warning);
  EXPECT_NE(page.find("<div class=\"warn\" style=\"margin-top: 10px;\">"), std::string::npos);
  EXPECT_EQ(page.find(token), std::string::npos);
  EXPECT_EQ(page.find("Zq7pin"), std::string::npos);  // nor the PIN
  // The served page must equal a direct render of the same status, byte for byte.
  EXPECT_EQ(page, expected);
}

}  // namespace
}  // namespace quorix_telu
