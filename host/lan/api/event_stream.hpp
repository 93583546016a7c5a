#pragma once
// The live change-notice stream of /api/lan/events. Each open stream owns one subscription to
// the change notices as the document preparer passes them on (state_preparer.hpp: each once
// the phone's copy of what it announces is made) and forwards every notice to its client as a
// server-sent event, one write at a time. Notices are shared, never copied per stream: a
// message goes out as three buffers (fixed prefix, the shared text, fixed suffix). A client
// that stops reading holds at most one message; the channel drops what it cannot keep, and the
// stream later tells the client with a "lagged" notice, so no stream grows memory or holds up
// the senders.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "lan/api/token_streams.hpp"
#include "lan/http/http_exchange.hpp"
#include "lan/lan_state.hpp"

namespace quorix_telu {

inline constexpr std::chrono::milliseconds kLanKeepaliveInterval{20'000};

// A stream silent for `interval` sends a keep-alive comment. The silence is measured on `clock`
// (empty: the steady clock), looked at once per interval, or every `check` when one is given:
// tests move a clock of their own and look often, so no keep-alive depends on how fast they run.
struct LanKeepalive {
  std::chrono::milliseconds interval = kLanKeepaliveInterval;
  std::function<std::chrono::steady_clock::time_point()> clock;
  std::chrono::milliseconds check{0};
};

// The keep-alive of streams opened from now on.
void set_lan_keepalive(LanKeepalive keepalive);
LanKeepalive lan_keepalive();

// Wire forms of the stream's pieces.
std::string lan_event_message(std::string_view data);
std::string lan_greeting_text(std::uint64_t at_millis);
std::string lan_lagged_text(std::uint64_t at_millis);
inline constexpr std::string_view kLanKeepaliveComment = ": keepalive\n\n";

// GET /api/lan/events, reached only with the current token (in the query or the Bearer
// header: the route's access): the stream of `notices`, which ends when a pairing replaces the
// token that opened it.
void handle_lan_events(const LanServerState& state, TokenStreams& streams, const LanEventSender& notices,
                       const HttpExchangePtr& exchange);

class LanEventStream : public std::enable_shared_from_this<LanEventStream> {
 public:
  // Sends the greeting and starts forwarding.
  void start();
  // Stops forwarding; the body is released.
  void stop();

  LanEventStream(LanEventReceiver receiver, HttpBodyStreamPtr body, LanKeepalive keepalive);

 private:
  void pump();
  void wait_for_news();
  void send(std::shared_ptr<const std::string> text);  // null: the keep-alive comment
  void on_written(bool ok);
  void arm_keepalive();
  void wait_for_silence();
  std::chrono::steady_clock::time_point keepalive_now() const;
  void end();

  boost::asio::any_io_executor executor_;               // the body's strand
  std::optional<boost::asio::steady_timer> keepalive_;  // dropped when the stream ends
  std::optional<LanEventReceiver> receiver_;            // dropped when the stream ends
  HttpBodyStreamPtr body_;
  LanKeepalive timing_;
  std::chrono::steady_clock::time_point last_write_;
  bool writing_ = false;
  bool waiting_ = false;
  bool ended_ = false;
  std::shared_ptr<const std::string> in_flight_;  // the text being written, kept alive
};

}  // namespace quorix_telu
