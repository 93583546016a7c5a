/*
 * Tests page_refusal_text, which turns a refusal PageReply into the text sent to the page. A
 * refusal that carries an ErrorKind becomes a JSON object with the kind's name and the message.
 * Any other refusal is just its message.
 */
#include "shell/bridge/page_refusal.hpp"

#include <gtest/gtest.h>

namespace quorix_telu {
namespace {

TEST(PageRefusal, AKindTravelsBesideTheTextAndAnyOtherRefusalIsItsText) {
  const struct {
    PageReply refusal;
    const char* sent;
  } cases[] = {
      {{false, "database is locked", ErrorKind::busy}, R"({"kind":"busy","message":"database is locked"})"},
      {{false, "database or disk is full", ErrorKind::disk_full},
       R"({"kind":"disk_full","message":"database or disk is full"})"},
      {{false, "read-only: /d/\"x\".db", ErrorKind::read_only},
       R"({"kind":"read_only","message":"read-only: /d/\"x\".db"})"},
      {{false, "no such table", ErrorKind::cannot_open}, R"({"kind":"cannot_open","message":"no such table"})"},
      {{false, "database disk image is malformed", ErrorKind::damaged},
       R"({"kind":"damaged","message":"database disk image is malformed"})"},
      {{false, "disk I/O error", ErrorKind::io_error}, R"({"kind":"io_error","message":"disk I/O error"})"},
      {{false, "invalid args for command `x`"}, "invalid args for command `x`"},
  };
  // The read_only message holds quotes, which come out escaped, so the message is written as a
  // JSON string.
  for (const auto& c : cases) EXPECT_EQ(page_refusal_text(c.refusal), c.sent) << c.refusal.body;
}

}  // namespace
}  // namespace quorix_telu
