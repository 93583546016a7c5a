/*
 * Tests how a post's query string places it within a call split into parts, how BodyParts hands
 * each part's stream from the thread that puts it to one that waits in take, and how PartedCalls
 * shares one BodyParts among all posts of a call. take must wake when its part is put or when
 * abandon_all runs, and it gives null once its timeout passes.
 */
#include "shell/gtk/command_parts.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace quorix_telu {
namespace {

// With a length of -1, GLib measures the text up to its NUL, and the null destroy function frees
// nothing, so only literals are passed.
GInputStream* stream_of(const char* text) { return g_memory_input_stream_new_from_data(text, -1, nullptr); }

std::string read_text(GInputStream* stream) {
  char buffer[64] = {};
  // At most 63 bytes are read in one call, which keeps the buffer's final zero; a result of 0
  // (end) or -1 (error) gives the empty string.
  const gssize read = g_input_stream_read(stream, buffer, sizeof buffer - 1, nullptr, nullptr);
  return read > 0 ? std::string(buffer, static_cast<std::size_t>(read)) : std::string();
}

TEST(CallPart, ReadsWhereAPostStandsInItsCall) {
  struct Case {
    const char* query;
    std::optional<CallPart> part;
  };
  // A post without part=... stands at index 0. An empty query gives a default CallPart, and any
  // missing, empty, repeated, unknown or out-of-range field refuses the whole query.
  const Case cases[] = {
      {"", CallPart{}},
      {"call=a1&parts=3", CallPart{"a1", 3, 0}},
      {"call=a1&parts=3&part=2", CallPart{"a1", 3, 2}},
      {"part=1&parts=2&call=x", CallPart{"x", 2, 1}},
      {"call=a1&parts=3&part=3", std::nullopt},  // past the last part
      {"call=a1&parts=0", std::nullopt},
      {"call=a1&parts=5000", std::nullopt},  // more than any document
      {"call=a1", std::nullopt},
      {"parts=2", std::nullopt},
      {"parts=2&part=1", std::nullopt},
      {"call=&parts=2", std::nullopt},
      {"call=a1&parts=2x", std::nullopt},
      {"call=a1&parts=-1", std::nullopt},
      {"call=a1&parts=2&part=", std::nullopt},
      {"call=a1&call=b2&parts=2", std::nullopt},
      {"call=a1&parts=2&other=1", std::nullopt},
      {"call", std::nullopt},
  };
  for (const auto& [query, expected] : cases) {
    const std::optional<CallPart> part = parse_call_part(query);
    ASSERT_EQ(part.has_value(), expected.has_value()) << query;
    if (!part) continue;
    EXPECT_EQ(part->call, expected->call) << query;
    EXPECT_EQ(part->count, expected->count) << query;
    EXPECT_EQ(part->index, expected->index) << query;
  }
}

TEST(BodyParts, HandsEachPartOverOnceItHasCome) {
  BodyParts parts(3);
  parts.put(2, stream_of("third"));
  GInputStream* second = nullptr;
  // The reader may already be blocked when the put below runs, so the test shows that put wakes a
  // waiting take; part 2, put earlier, is then taken with no wait.
  std::thread reader([&] { second = parts.take(1, std::chrono::seconds(30)); });
  parts.put(1, stream_of("second"));
  reader.join();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(read_text(second), "second");
  GInputStream* third = parts.take(2, std::chrono::seconds(30));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(read_text(third), "third");
}

TEST(BodyParts, APartGivenTwiceKeepsTheFirst) {
  BodyParts parts(2);
  parts.put(1, stream_of("first"));
  // A second put for a filled index keeps the first stream, and index 7 lies past the count of 2,
  // so nothing is stored for it.
  parts.put(1, stream_of("again"));
  parts.put(7, stream_of("past the end"));
  EXPECT_EQ(read_text(parts.take(1, std::chrono::seconds(1))), "first");
  EXPECT_EQ(parts.take(7, std::chrono::seconds(1)), nullptr);
}

TEST(BodyParts, APartThatNeverComesEndsTheWait) {
  BodyParts parts(2);
  EXPECT_EQ(parts.take(1, std::chrono::milliseconds(10)), nullptr);
}

TEST(BodyParts, AbandonedPartsEndTheWaitAtOnce) {
  PartedCalls calls;
  const auto parts = calls.find_or_add({"a1", 2, 0});
  std::optional<GInputStream*> taken;
  // An hour-long wait would hang the test, so it passes only if abandon_all wakes the reader,
  // which must then get back null.
  std::thread reader([&] { taken = parts->take(1, std::chrono::hours(1)); });
  calls.abandon_all();
  reader.join();
  EXPECT_EQ(taken, std::optional<GInputStream*>(nullptr));
}

TEST(PartedCalls, TheCallsPostsShareItsPartsWhicheverComesFirst) {
  PartedCalls calls;
  // The post for part 2 comes before part 0, yet both get the same BodyParts; after forget, the
  // call's next post gets a fresh one.
  const auto later = calls.find_or_add({"a1", 3, 2});
  const auto first = calls.find_or_add({"a1", 3, 0});
  EXPECT_EQ(later, first);
  EXPECT_NE(calls.find_or_add({"b2", 2, 0}), first);
  calls.forget("a1");
  EXPECT_NE(calls.find_or_add({"a1", 3, 0}), first);
}

}  // namespace
}  // namespace quorix_telu
