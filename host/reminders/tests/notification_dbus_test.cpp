// A notification travels over a private D-Bus session bus, started by the test, to a mock
// freedesktop notification service (python3-dbusmock's notification_daemon template).

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "reminders/notifier.hpp"
#include "store/tests/temp_dir.hpp"

// The process environment is copied into each child's environment by spawn.
extern char** environ;

namespace quorix_telu {
namespace {

using namespace std::chrono_literals;

// Starts a child with this process's environment, except that DBUS_SESSION_BUS_ADDRESS is replaced
// by `bus_address`, so the child joins the private bus. posix_spawn does not search PATH, so
// argv[0] must be a full path. A failed spawn returns -1.
pid_t spawn(const std::vector<std::string>& argv, const std::string& bus_address) {
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry; ++entry)
    if (std::string(*entry).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) env_text.emplace_back(*entry);
  env_text.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address);
  std::vector<char*> envp, args;
  // envp and args point into strings that outlive the posix_spawn call.
  for (auto& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
  return pid;
}

void stop(pid_t pid) {
  // A pid of -1 means the process was never started, so there is nothing to kill or wait for.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Waiting reaps the child so that it is gone before the next test starts.
  waitpid(pid, nullptr, 0);
}

// Waits for a condition, failing after `limit`; the processes under test start at their pace.
template <class Condition>
bool wait_for(Condition condition, std::chrono::seconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class PrivateNotificationBus : public ::testing::Test {
 protected:
  void start(const std::string& template_parameters) {
    // libnotify keeps the first bus it connected to for the life of the process; ctest runs
    // every test in a process of its own.
    static int buses_started = 0;
    // A second start in the same process skips the test instead of reaching a bus that libnotify
    // would not use.
    if (buses_started++ > 0) GTEST_SKIP() << "needs a process of its own (run through ctest)";
    socket_ = dir_ / "bus";
    address_ = "unix:path=" + socket_.string();
    const auto config = dir_ / "bus.conf";
    // No service folders: nothing on this bus can be started by activation.
    std::ofstream(config) << "<busconfig><type>session</type><listen>" << address_
                          << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    // With --nofork the daemon stays the spawned process, so stop() signals and reaps the daemon
    // itself.
    bus_pid_ = spawn({"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork"}, address_);
    ASSERT_GT(bus_pid_, 0);
    // connect keeps failing until the daemon has created its socket and accepted the connection.
    ASSERT_TRUE(wait_for([&] { return connect(); })) << "private bus did not come up";
    // libnotify in this process reads the session bus address from the environment, so it is
    // pointed at the private bus here.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);

    // Empty parameters start no mock, leaving the bus with no notification service.
    if (template_parameters.empty()) return;
    mock_pid_ =
        spawn({"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-p", template_parameters},
              address_);
    ASSERT_GT(mock_pid_, 0);
    // The service counts as up once the name org.freedesktop.Notifications has an owner on the
    // private bus.
    ASSERT_TRUE(wait_for([&] { return service_is_up(); })) << "mock notification service did not come up";
  }

  void TearDown() override {
    // The test's own connection is released before the processes behind it are stopped.
    if (connection_) g_object_unref(connection_);
    stop(mock_pid_);
    stop(bus_pid_);
  }

  bool connect() {
    if (!std::filesystem::exists(socket_)) return false;
    GError* error = nullptr;
    // MESSAGE_BUS_CONNECTION registers with the bus daemon. A failure leaves connection_ null, and
    // wait_for then tries again.
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    return connection_ != nullptr;
  }

  bool service_is_up() {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.Notifications"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    // A failed or timed-out call counts as "not up yet", so wait_for polls again.
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }

  // Summary and body of every Notify call the mock service received.
  std::vector<std::pair<std::string, std::string>> notify_calls() {
    std::vector<std::pair<std::string, std::string>> out;
    GError* error = nullptr;
    // dbusmock records every method call on the mock object. GetCalls returns each one as a
    // timestamp, a method name and its arguments.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock",
        "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
      ADD_FAILURE() << error->message;
      g_clear_error(&error);
      return out;
    }
    GVariant* calls = g_variant_get_child_value(reply, 0);
    for (gsize i = 0; i < g_variant_n_children(calls); ++i) {
      GVariant* call = g_variant_get_child_value(calls, i);
      const gchar* method = nullptr;
      GVariant* args = nullptr;
      // The timestamp is skipped, and &s borrows the method name from `call` without copying it.
      g_variant_get(call, "(t&s@av)", nullptr, &method, &args);
      if (g_strcmp0(method, "Notify") == 0) {
        auto text_at = [&](gsize index) {
          GVariant* boxed = g_variant_get_child_value(args, index);
          GVariant* value = g_variant_get_variant(boxed);
          std::string text = g_variant_get_string(value, nullptr);
          g_variant_unref(value);
          g_variant_unref(boxed);
          return text;
        };
        // In the freedesktop Notify call, arguments 3 and 4 are the summary and the body.
        out.emplace_back(text_at(3), text_at(4));
      }
      g_variant_unref(args);
      g_variant_unref(call);
    }
    g_variant_unref(calls);
    g_variant_unref(reply);
    return out;
  }

  testing::TempDir dir_;
  std::filesystem::path socket_;
  std::string address_;
  GDBusConnection* connection_ = nullptr;
  pid_t bus_pid_ = -1;
  pid_t mock_pid_ = -1;
};

TEST_F(PrivateNotificationBus, ReachesTheServiceWithBodyMarkupEscaped) {
  start("{}");  // the template's defaults advertise "body-markup"
  if (IsSkipped() || HasFatalFailure()) return;
  LibnotifyNotifier notifier("Quorix Telu");
  // The body holds markup characters next to a multibyte bullet, so the expected text shows that
  // only the markup is escaped.
  auto shown = notifier.notify("Quorix Telu \xE2\x80\xA2 Rappel dette", "<b>Atlas & Fils</b> \xE2\x80\xA2 FAC-1");
  ASSERT_TRUE(shown.ok()) << shown.error();

  const auto calls = notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, "Quorix Telu \xE2\x80\xA2 Rappel dette");
  EXPECT_EQ(calls[0].second, "&lt;b&gt;Atlas &amp; Fils&lt;/b&gt; \xE2\x80\xA2 FAC-1");
}

TEST_F(PrivateNotificationBus, PlainTextServiceGetsTheBodyUnchanged) {
  // The mock now advertises only "body", so the notifier sends the body unescaped.
  start(R"({"capabilities": "body"})");
  if (IsSkipped() || HasFatalFailure()) return;
  LibnotifyNotifier notifier("Quorix Telu");
  ASSERT_TRUE(notifier.notify("Titre", "<b>Atlas & Fils</b>").ok());
  const auto calls = notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].second, "<b>Atlas & Fils</b>");
}

TEST_F(PrivateNotificationBus, MissingServiceIsAnErrorText) {
  // With no service on the bus, showing fails and the notifier returns a non-empty error text.
  start("");
  if (IsSkipped() || HasFatalFailure()) return;
  LibnotifyNotifier notifier("Quorix Telu");
  auto shown = notifier.notify("Titre", "Corps");
  ASSERT_FALSE(shown.ok());
  EXPECT_FALSE(shown.error().empty());
}

TEST(NotificationMarkup, EscapesTheFiveMarkupCharacters) {
  // Apostrophe and quote are escaped as well; non-ASCII UTF-8 bytes pass through unchanged.
  EXPECT_EQ(escape_notification_markup("a<b>&'\"\xD9\x85"), "a&lt;b&gt;&amp;&apos;&quot;\xD9\x85");
}

}  // namespace
}  // namespace quorix_telu
