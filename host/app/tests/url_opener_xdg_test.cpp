// A URL opened through GIO reaches the default handler registered for its scheme in a
// temporary XDG configuration; the handler records the URL it was given.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/url_opener.hpp"
#include "store/tests/temp_dir.hpp"

namespace quorix_telu {
namespace {

using namespace std::chrono_literals;

class XdgDefaultHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto config = dir_ / "config";
    const auto data = dir_ / "data";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(data / "applications");

    const auto recorder = dir_ / "record-url";
    // Written to a side file first so the test never reads half a URL.
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (dir_ / "opened.part").string() << "' && mv '"
                            << (dir_ / "opened.part").string() << "' '" << opened_.string() << "'\n";
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);

    std::ofstream(data / "applications/quorix-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << recorder.string()
        << " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n";
    std::ofstream(config / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=quorix-test-browser.desktop\n";

    // GLib reads these once, on first use, and this process has not used them yet.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_DATA_DIRS", data.c_str(), 1);
    setenv("GIO_USE_VFS", "local", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  }

  std::optional<std::string> wait_for_opened_url() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(opened_)) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    std::stringstream text;
    text << std::ifstream(opened_).rdbuf();
    return text.str();
  }

  testing::TempDir dir_;
  std::filesystem::path opened_ = dir_ / "opened";
};

TEST_F(XdgDefaultHandler, UrlReachesTheHandlerUnchanged) {
  // Characters a shell would act on arrive as plain text: no command line is ever built.
  const std::string url = "https://wa.me/212612345678?text=Salam%20%26%20merci&x=$(touch%20pwned);'\"`";
  GioUrlOpener opener;
  auto opened = opener.open_url(url);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(wait_for_opened_url(), std::optional<std::string>(url));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
}

TEST_F(XdgDefaultHandler, SchemeWithoutHandlerIsAnErrorText) {
  GioUrlOpener opener;
  auto opened = opener.open_url("quorix-no-handler://nothing");
  ASSERT_FALSE(opened.ok());
  EXPECT_FALSE(opened.error().empty());
  EXPECT_FALSE(std::filesystem::exists(opened_));
}

}  // namespace
}  // namespace quorix_telu
