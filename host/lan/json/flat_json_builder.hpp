#pragma once
// JSON values gathered into flat arrays, then written as the compact sorted text of
// json_writer.hpp (write_json) without a tree of values: each object's members are sorted
// once when it closes (keys by unsigned bytes, the last of a repeated key kept), and one pass
// writes the text. Readers feed it value by value, SAX style. Texts handed in as views of the
// input are kept as such, not copied. A builder can be reset and used again: its arrays keep
// their room, so the next read fills memory already in use rather than fresh pages.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lan/json/json_read_limits.hpp"

namespace quorix_telu {

class FlatJsonBuilder {
 public:
  FlatJsonBuilder() = default;

  // Starts over for `input`, the text to be read, which must outlive write().
  void reset(std::string_view input);

  void null();
  void boolean(bool value);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  void real(double value);
  void string(std::string_view value);
  void key(std::string_view name);
  // False (with limits().error() set) when nesting reaches the limit.
  bool start_object();
  void end_object();
  bool start_array();
  void end_array();

  JsonReadLimits& limits() { return limits_; }
  // The bytes its arrays hold room for.
  std::size_t capacity_bytes() const;
  // The compact sorted text of the (first) value fed in, written into the memory of `room`
  // (its text is dropped).
  std::string write(std::string room = {}) const;

 private:
  // Offsets fit 31 bits: no input this reads comes near 2 GiB (bodies stop at 2 MiB), and the
  // decoded texts and the values are never more than the input's bytes. The top bit tells a
  // text in the input from one in the arena.
  struct Span {
    std::uint32_t offset;
    std::uint32_t size;
  };
  static constexpr std::uint32_t kInInput = 0x8000'0000u;

  // One value, its contents following it: a value and everything inside it are the nodes from
  // its own index up to `end`, so a writer skips a whole value in one step.
  struct Node {
    enum class Kind : std::uint8_t { null, falsity, truth, integer, unsigned_integer, real, string, array, object };
    Kind kind;
    std::uint32_t end = 0;
    union {
      std::int64_t integer;
      std::uint64_t unsigned_integer;
      double real;
      Span text;     // string: its decoded bytes in the text arena
      Span members;  // object: its sorted members in the member list
    };
  };

  struct Member {
    Span key;
    std::uint32_t value;  // node index
  };

  struct Open {
    std::uint32_t node;
    std::size_t first_member;  // its first entry in open_members_ (objects)
  };

  static std::uint32_t index(std::size_t n) { return static_cast<std::uint32_t>(n); }
  bool open(Node::Kind kind);
  Open close();
  Node& scalar(Node::Kind kind);
  Span keep(std::string_view bytes);
  std::string_view view(Span span) const {
    if (span.offset & kInInput) return input_.substr(span.offset & ~kInInput, span.size);
    return {arena_.data() + span.offset, span.size};
  }
  Span sort_members(std::size_t first);
  class Out;
  void write_value(Out& out, std::uint32_t at) const;
  void write_text(Out& out, Span span) const;
  template <class Integer>
  static void put_integer(Out& out, Integer value);

  std::string_view input_;
  JsonReadLimits limits_;
  std::string arena_;  // texts that are not views of the input (decoded escapes)
  std::vector<Node> nodes_;
  std::vector<Member> members_;       // closed objects' members, sorted, object by object
  std::vector<Member> open_members_;  // members of the objects still open, innermost last
  std::vector<Open> open_;
};

}  // namespace quorix_telu
