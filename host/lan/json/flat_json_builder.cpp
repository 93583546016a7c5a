#include "lan/json/flat_json_builder.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "lan/json/json_writer.hpp"

namespace quorix_telu {
void FlatJsonBuilder::reset(std::string_view input) {
  input_ = input;
  limits_ = JsonReadLimits();
  arena_.clear();
  nodes_.clear();
  members_.clear();
  open_members_.clear();
  open_.clear();
  // Room for a document like the desktop's (a value every ~24 bytes, most of them members),
  // so the arrays do not grow by copying themselves.
  nodes_.reserve(input.size() / 20);
  members_.reserve(input.size() / 24);
}

void FlatJsonBuilder::null() { scalar(Node::Kind::null); }
void FlatJsonBuilder::boolean(bool value) { scalar(value ? Node::Kind::truth : Node::Kind::falsity); }
void FlatJsonBuilder::integer(std::int64_t value) { scalar(Node::Kind::integer).integer = value; }
void FlatJsonBuilder::unsigned_integer(std::uint64_t value) {
  scalar(Node::Kind::unsigned_integer).unsigned_integer = value;
}
void FlatJsonBuilder::real(double value) { scalar(Node::Kind::real).real = value; }
void FlatJsonBuilder::string(std::string_view value) { scalar(Node::Kind::string).text = keep(value); }

void FlatJsonBuilder::key(std::string_view name) { open_members_.push_back({keep(name), index(nodes_.size())}); }

bool FlatJsonBuilder::start_object() { return open(Node::Kind::object); }
void FlatJsonBuilder::end_object() {
  const Open object = close();
  nodes_[object.node].members = sort_members(object.first_member);
}
bool FlatJsonBuilder::start_array() { return open(Node::Kind::array); }
void FlatJsonBuilder::end_array() { close(); }

std::size_t FlatJsonBuilder::capacity_bytes() const {
  return arena_.capacity() + nodes_.capacity() * sizeof(Node) +
         (members_.capacity() + open_members_.capacity()) * sizeof(Member) + open_.capacity() * sizeof(Open);
}

// The text being written, in a string sized ahead so that most pieces are copied without a
// check of their own; trimmed to what was written at the end.
class FlatJsonBuilder::Out {
 public:
  Out(std::string room, std::size_t expected) : text_(std::move(room)) {
    text_.clear();
    text_.resize(expected);
  }

  void put(char c) {
    room(1);
    text_[used_++] = c;
  }
  void put(std::string_view piece) {
    room(piece.size());
    std::memcpy(text_.data() + used_, piece.data(), piece.size());
    used_ += piece.size();
  }
  std::string finish() && {
    text_.resize(used_);
    return std::move(text_);
  }

 private:
  void room(std::size_t more) {
    if (used_ + more > text_.size()) text_.resize(std::max(text_.size() * 2, used_ + more));
  }

  std::string text_;
  std::size_t used_ = 0;
};

std::string FlatJsonBuilder::write(std::string room) const {
  Out out(std::move(room), input_.size() + 64);  // the text rarely grows (only "1e2" -> "100.0" and the like)
  if (!nodes_.empty()) write_value(out, 0);
  return std::move(out).finish();
}

// A text read from the input without escapes holds no byte that needs one (no quotation mark,
// reverse solidus or control character got through the reader): it goes out as it stands.
void FlatJsonBuilder::write_text(Out& out, Span span) const {
  if (span.offset & kInInput) {
    out.put('"');
    out.put(view(span));
    out.put('"');
    return;
  }
  std::string escaped;
  append_json_string(escaped, view(span));
  out.put(escaped);
}

bool FlatJsonBuilder::open(Node::Kind kind) {
  if (!limits_.enter()) return false;
  open_.push_back({index(nodes_.size()), open_members_.size()});
  nodes_.push_back(Node{kind, 0, {}});
  return true;
}

FlatJsonBuilder::Open FlatJsonBuilder::close() {
  const Open top = open_.back();
  open_.pop_back();
  limits_.leave();
  nodes_[top.node].end = index(nodes_.size());
  return top;
}

FlatJsonBuilder::Node& FlatJsonBuilder::scalar(Node::Kind kind) {
  return nodes_.emplace_back(Node{kind, index(nodes_.size() + 1), {}});
}

FlatJsonBuilder::Span FlatJsonBuilder::keep(std::string_view bytes) {
  const auto begin = reinterpret_cast<std::uintptr_t>(input_.data());
  const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
  if (!bytes.empty() && at >= begin && at + bytes.size() <= begin + input_.size())
    return {index(at - begin) | kInInput, index(bytes.size())};
  const Span span{index(arena_.size()), index(bytes.size())};
  arena_ += bytes;
  return span;
}

// Sorts the members the object at the top collected (keys by unsigned bytes, as std::string
// orders them), keeps the last of each repeated key, moves them to the member list and drops
// them from the open ones.
FlatJsonBuilder::Span FlatJsonBuilder::sort_members(std::size_t first) {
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

void FlatJsonBuilder::write_value(Out& out, std::uint32_t at) const {
  const Node& node = nodes_[at];
  switch (node.kind) {
    case Node::Kind::null: out.put("null"); break;
    case Node::Kind::falsity: out.put("false"); break;
    case Node::Kind::truth: out.put("true"); break;
    case Node::Kind::integer: put_integer(out, node.integer); break;
    case Node::Kind::unsigned_integer: put_integer(out, node.unsigned_integer); break;
    case Node::Kind::real: {
      std::string number;
      append_json_double(number, node.real);
      out.put(number);
      break;
    }
    case Node::Kind::string: write_text(out, node.text); break;
    case Node::Kind::array: {
      out.put('[');
      for (std::uint32_t item = at + 1; item < node.end; item = nodes_[item].end) {
        if (item != at + 1) out.put(',');
        write_value(out, item);
      }
      out.put(']');
      break;
    }
    case Node::Kind::object: {
      out.put('{');
      for (std::uint32_t i = 0; i < node.members.size; ++i) {
        const Member& member = members_[node.members.offset + i];
        if (i != 0) out.put(',');
        write_text(out, member.key);
        out.put(':');
        write_value(out, member.value);
      }
      out.put('}');
      break;
    }
  }
}

template <class Integer>
void FlatJsonBuilder::put_integer(Out& out, Integer value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.put(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

}  // namespace quorix_telu
