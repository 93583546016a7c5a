#include "lan/sorted_json_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "lan/json_read_limits.hpp"
#include "lan/json_writer.hpp"

namespace quorix_telu {
namespace {

using Json = nlohmann::json;

// Offsets fit 32 bits: no input this reads comes near 4 GiB (bodies stop at 2 MiB), and the
// decoded texts and the values are never more than the input's bytes.
struct Span {
  std::uint32_t offset;
  std::uint32_t size;
};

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

// The SAX handler: values into `nodes_`, decoded texts into one arena, and per object its
// members sorted by key bytes with the last of a repeated key kept.
class FlatBuilder {
 public:
  explicit FlatBuilder(std::size_t input_size) : input_size_(input_size) {
    arena_.reserve(input_size);
    nodes_.reserve(input_size / 8);
  }

  bool null() {
    scalar(Node::Kind::null);
    return true;
  }
  bool boolean(bool value) {
    scalar(value ? Node::Kind::truth : Node::Kind::falsity);
    return true;
  }
  bool number_integer(Json::number_integer_t value) {
    scalar(Node::Kind::integer).integer = value;
    return true;
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    scalar(Node::Kind::unsigned_integer).unsigned_integer = value;
    return true;
  }
  bool number_float(Json::number_float_t value, const Json::string_t& /*literal*/) {
    scalar(Node::Kind::real).real = value;
    return true;
  }
  bool string(Json::string_t& value) {
    scalar(Node::Kind::string).text = keep(value);
    return true;
  }
  bool binary(Json::binary_t& /*value*/) { return false; }  // never produced by JSON text

  bool key(Json::string_t& name) {
    open_members_.push_back({keep(name), index(nodes_.size())});
    return true;
  }

  bool start_object(std::size_t /*size*/) { return open(Node::Kind::object); }
  bool end_object() {
    const Open object = close();
    nodes_[object.node].members = sort_members(object.first_member);
    return true;
  }
  bool start_array(std::size_t /*size*/) { return open(Node::Kind::array); }
  bool end_array() {
    close();
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& last_token, const Exception& ex) {
    return limits_.parse_error(last_token, ex);
  }

  std::string error() const { return limits_.error(); }

  std::string write() const {
    std::string out;
    out.reserve(input_size_ + 64);  // the text rarely grows (only "1e2" -> "100.0" and the like)
    if (!nodes_.empty()) write_value(out, 0);
    return out;
  }

 private:
  struct Open {
    std::uint32_t node;
    std::size_t first_member;  // its first entry in open_members_ (objects)
  };

  static std::uint32_t index(std::size_t n) { return static_cast<std::uint32_t>(n); }

  bool open(Node::Kind kind) {
    if (!limits_.enter()) return false;
    open_.push_back({index(nodes_.size()), open_members_.size()});
    nodes_.push_back(Node{kind, 0, {}});
    return true;
  }

  Open close() {
    const Open top = open_.back();
    open_.pop_back();
    limits_.leave();
    nodes_[top.node].end = index(nodes_.size());
    return top;
  }

  Node& scalar(Node::Kind kind) { return nodes_.emplace_back(Node{kind, index(nodes_.size() + 1), {}}); }

  Span keep(const std::string& bytes) {
    const Span span{index(arena_.size()), index(bytes.size())};
    arena_ += bytes;
    return span;
  }

  std::string_view view(Span span) const { return {arena_.data() + span.offset, span.size}; }

  // Sorts the members the object at the top collected (keys by unsigned bytes, as
  // std::string orders them), keeps the last of each repeated key, moves them to the member
  // list and drops them from the open ones.
  Span sort_members(std::size_t first) {
    const auto begin = open_members_.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = open_members_.end();
    const auto by_key = [this](const Member& a, const Member& b) { return view(a.key) < view(b.key); };
    if (end - begin <= 32) {
      // Insertion sort: stable, and without the buffer std::stable_sort allocates per call.
      for (auto it = begin + (begin != end); it != end; ++it) {
        const Member moving = *it;
        auto hole = it;
        for (; hole != begin && by_key(moving, *(hole - 1)); --hole) *hole = *(hole - 1);
        *hole = moving;
      }
    } else {
      std::stable_sort(begin, end, by_key);
    }
    const std::uint32_t offset = index(members_.size());
    for (auto it = begin; it != end; ++it) {
      const auto next = it + 1;
      if (next != end && view(next->key) == view(it->key)) continue;  // a later one wins
      members_.push_back(*it);
    }
    open_members_.erase(begin, end);
    return {offset, index(members_.size() - offset)};
  }

  void write_value(std::string& out, std::uint32_t at) const {
    const Node& node = nodes_[at];
    switch (node.kind) {
      case Node::Kind::null: out += "null"; break;
      case Node::Kind::falsity: out += "false"; break;
      case Node::Kind::truth: out += "true"; break;
      case Node::Kind::integer: append_integer(out, node.integer); break;
      case Node::Kind::unsigned_integer: append_integer(out, node.unsigned_integer); break;
      case Node::Kind::real: append_json_double(out, node.real); break;
      case Node::Kind::string: append_json_string(out, view(node.text)); break;
      case Node::Kind::array: {
        out.push_back('[');
        for (std::uint32_t item = at + 1; item < node.end; item = nodes_[item].end) {
          if (item != at + 1) out.push_back(',');
          write_value(out, item);
        }
        out.push_back(']');
        break;
      }
      case Node::Kind::object: {
        out.push_back('{');
        for (std::uint32_t i = 0; i < node.members.size; ++i) {
          const Member& member = members_[node.members.offset + i];
          if (i != 0) out.push_back(',');
          append_json_string(out, view(member.key));
          out.push_back(':');
          write_value(out, member.value);
        }
        out.push_back('}');
        break;
      }
    }
  }

  template <class Integer>
  static void append_integer(std::string& out, Integer value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
  }

  std::size_t input_size_;
  JsonReadLimits limits_;
  std::string arena_;
  std::vector<Node> nodes_;
  std::vector<Member> members_;       // closed objects' members, sorted, object by object
  std::vector<Member> open_members_;  // members of the objects still open, innermost last
  std::vector<Open> open_;
};

}  // namespace

SortedJsonText read_json_as_sorted_text(std::string_view text) {
  SortedJsonText out;
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    out.error = "document too large";
    return out;
  }
  FlatBuilder builder(text.size());
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json,
                             /*strict=*/false);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed) {
    out.error = builder.error();
    return out;
  }
  out.text = builder.write();
  out.ok = true;
  return out;
}

}  // namespace quorix_telu
