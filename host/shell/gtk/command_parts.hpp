#pragma once
// A command call whose body is larger than a part comes as several POSTs to the command path:
// the web view copies each request's body on the window's main thread as it arrives, so a
// document of many MiB in one body held the window for tens of milliseconds. The first POST is
// the call itself and takes its place in the command queue; its query names the call and its
// number of parts ("?call=NAME&parts=N"). The others add their index ("&part=K", K from 1). The
// command thread reads the parts in order as they come, then runs the call on the whole body.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix_telu {

// Where one POST stands in its call. A body sent whole is part 0 of 1.
struct CallPart {
  std::string call;
  std::size_t count = 1;
  std::size_t index = 0;
};

// The query of a POST to the command path; nothing when it names its parts wrongly.
std::optional<CallPart> parse_call_part(std::string_view query);

// The later parts of one call: handed over on the main thread, read on the command thread.
// Holds a reference to each part's body until it goes, which must be on the main thread (the
// bodies are the web view's).
class BodyParts {
 public:
  explicit BodyParts(std::size_t count);
  BodyParts(const BodyParts&) = delete;
  BodyParts& operator=(const BodyParts&) = delete;
  ~BodyParts();

  // Main thread: part `index` has come. Takes the reference; a part given twice is dropped.
  void put(std::size_t index, GInputStream* body);
  // Command thread: part `index` once it has come, or nullptr after `wait` (the page went away
  // before sending it). The reference stays here.
  GInputStream* take(std::size_t index, std::chrono::milliseconds wait);
  // Any thread: the parts still missing will not come (the window closes); take() ends at once.
  void abandon();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<GInputStream*> parts_;
  bool abandoned_ = false;
};

// Main thread only: the calls whose parts are on their way, by the page's name for each.
class PartedCalls {
 public:
  // The call's parts, made by whichever of its POSTs comes first.
  std::shared_ptr<BodyParts> find_or_add(const CallPart& part);
  void forget(const std::string& call);
  // The window closes: the calls still waiting for parts end now, so the command queue can finish.
  void abandon_all();

 private:
  std::map<std::string, std::shared_ptr<BodyParts>> calls_;
};

}  // namespace quorix_telu
