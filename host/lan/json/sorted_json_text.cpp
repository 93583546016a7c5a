#include "lan/json/sorted_json_text.hpp"

#include <exception>
#include <limits>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "lan/json/compact_sorted_json.hpp"
#include "lan/json/fast_json_reader.hpp"
#include "lan/json/flat_json_builder.hpp"

namespace quorix_telu {
namespace {

using Json = nlohmann::json;

// The library reader's SAX calls, handed on to the builder: the reader of record, whose
// refusals the clients see.
class LibrarySax {
 public:
  explicit LibrarySax(FlatJsonBuilder& out) : out_(out) {}

  bool null() {
    out_.null();
    return true;
  }
  bool boolean(bool value) {
    out_.boolean(value);
    return true;
  }
  bool number_integer(Json::number_integer_t value) {
    out_.integer(value);
    return true;
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    out_.unsigned_integer(value);
    return true;
  }
  bool number_float(Json::number_float_t value, const Json::string_t& /*literal*/) {
    out_.real(value);
    return true;
  }
  bool string(Json::string_t& value) {
    out_.string(value);
    return true;
  }
  bool binary(Json::binary_t& /*value*/) { return false; }  // never produced by JSON text
  bool key(Json::string_t& name) {
    out_.key(name);
    return true;
  }
  bool start_object(std::size_t /*size*/) { return out_.start_object(); }
  bool end_object() {
    out_.end_object();
    return true;
  }
  bool start_array(std::size_t /*size*/) { return out_.start_array(); }
  bool end_array() {
    out_.end_array();
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& last_token, const Exception& ex) {
    return out_.limits().parse_error(last_token, ex);
  }

 private:
  FlatJsonBuilder& out_;
};

// One builder kept between reads. A document needs working arrays of about 1.3 times its
// size; fresh ones cost a page fault per 4 KiB, which took longer than the reading itself
// (a 10 MB document: three times as long). Reads at the same time take fresh builders; only
// one is kept, and only if it stays within the room a document of the largest size needs.
class BuilderPool {
 public:
  std::unique_ptr<FlatJsonBuilder> take() {
    std::lock_guard lock(mutex_);
    if (idle_) return std::move(idle_);
    return std::make_unique<FlatJsonBuilder>();
  }
  void give_back(std::unique_ptr<FlatJsonBuilder> builder) {
    if (builder->capacity_bytes() > kMaxKeptBytes) return;
    builder->reset({});
    std::lock_guard lock(mutex_);
    if (!idle_) idle_ = std::move(builder);
  }
  void release() {
    std::unique_ptr<FlatJsonBuilder> dropped;
    std::lock_guard lock(mutex_);
    dropped = std::move(idle_);
  }

 private:
  // A 32 MiB document, the largest a phone may send, takes about 42 MB.
  static constexpr std::size_t kMaxKeptBytes = 64 << 20;
  std::mutex mutex_;
  std::unique_ptr<FlatJsonBuilder> idle_;
};

BuilderPool& builder_pool() {
  static BuilderPool pool;
  return pool;
}

struct PooledBuilder {
  std::unique_ptr<FlatJsonBuilder> builder = builder_pool().take();
  ~PooledBuilder() { builder_pool().give_back(std::move(builder)); }
};

SortedJsonText read_sorted(std::string_view text, JsonTextEnd end, std::string room = {}) {
  SortedJsonText out;
  if (text.size() >= std::numeric_limits<std::int32_t>::max()) {
    out.error = "document too large";
    return out;
  }
  PooledBuilder pooled;
  FlatJsonBuilder& builder = *pooled.builder;
  builder.reset(text);
  if (fast_read_json(text, end, builder)) {
    out.text = builder.write(std::move(room));
    out.ok = true;
    return out;
  }
  builder.reset(text);
  LibrarySax sax(builder);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text, &sax, nlohmann::detail::input_format_t::json,
                             /*strict=*/end == JsonTextEnd::only_value);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed) {
    out.error = builder.limits().error();
    return out;
  }
  out.text = builder.write(std::move(room));
  out.ok = true;
  return out;
}

}  // namespace

SortedJsonText read_json_as_sorted_text(std::string_view text) {
  return read_sorted(text, JsonTextEnd::after_first_value);
}

std::optional<std::string> stored_json_as_sorted_text(std::string_view text, std::string room) {
  // A text stored as the phone sent it (or as this server wrote it) is copied as it stands.
  // Anything but white space after the value is left to the full reader, which decides it as
  // the library does (a NUL ends its input).
  const auto length = compact_sorted_length(text);
  if (length && text.find_first_not_of(" \t\r\n", *length) == std::string_view::npos) {
    room.assign(text.substr(0, *length));
    return room;
  }
  auto read = read_sorted(text, JsonTextEnd::only_value, std::move(room));
  if (!read.ok) return std::nullopt;
  return std::move(read.text);
}

void release_sorted_text_memory() { builder_pool().release(); }

}  // namespace quorix_telu
