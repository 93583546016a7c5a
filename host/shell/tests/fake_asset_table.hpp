/*
 * Packs each file with Brotli into a power-of-two slot array and picks a hash seed under which no
 * two keys share a slot, then exposes the result as an AssetTable. The object owns every key,
 * packed buffer and hash string that the table's spans and views point into. These are held in
 * deques, so appending never moves earlier elements. table() gives the read view, and slots() lets
 * a test change entries in place.
 */
#pragma once
// Builds an in-memory asset table the way the generator does, for tests and benchmarks.

#include <brotli/encode.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "shell/assets/embedded_assets.hpp"

namespace quorix_telu::testing {

struct FakeFile {
  std::string key;
  std::string content;
  std::vector<std::string> inline_hashes = {};
};

class FakeAssetTable {
 public:
  explicit FakeAssetTable(const std::vector<FakeFile>& files, std::vector<std::string> script_hashes = {})
      : hash_texts_(script_hashes.begin(), script_hashes.end()) {
    for (const std::string& hash : hash_texts_) script_hash_views_.push_back(hash);
    // Slot count is the smallest power of two at least twice the file count, so an index is a
    // mask: 3 files give 8 slots, and 0 files keep 1.
    std::size_t slot_count = 1;
    while (slot_count < files.size() * 2) slot_count *= 2;
    slots_.assign(slot_count, EmbeddedFile{});
    std::uint32_t seed = 2166136261u;
    while (!places_all(files, seed, slot_count)) ++seed;
    for (const FakeFile& file : files) {
      // The buffer reserves Brotli's worst-case size plus 16 bytes, then is trimmed to the size
      // the encoder wrote back through packed_size.
      std::string& packed = packed_.emplace_back(BrotliEncoderMaxCompressedSize(file.content.size()) + 16, '\0');
      std::size_t packed_size = packed.size();
      BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, file.content.size(),
                            reinterpret_cast<const std::uint8_t*>(file.content.data()), &packed_size,
                            reinterpret_cast<std::uint8_t*>(packed.data()));
      packed.resize(packed_size);
      auto& hashes = inline_views_.emplace_back();
      // Inline hashes are appended to the same hash_texts_ deque, whose elements stay put, so the
      // views pushed here stay valid.
      for (const std::string& hash : file.inline_hashes) hashes.push_back(hash_texts_.emplace_back(hash));
      const std::string& key = keys_.emplace_back(file.key);
      // This is the same masked index that places_all proved unique for this seed, so no file
      // overwrites another.
      slots_[fnv1a_seeded(seed, key) & (slot_count - 1)] =
          EmbeddedFile{key, std::span(reinterpret_cast<const unsigned char*>(packed.data()), packed.size()),
                       file.content.size(), std::span(hashes.data(), hashes.size())};
    }
    // The table is built last, after every owned buffer is in place; its spans point into slots_
    // and script_hash_views_, which are not resized after this.
    table_ = AssetTable{slots_, seed, std::span(script_hash_views_.data(), script_hash_views_.size())};
  }

  const AssetTable& table() const { return table_; }
  std::vector<EmbeddedFile>& slots() { return slots_; }

 private:
  // True when the masked hashes of all keys are distinct, judged by the set's size equalling the
  // file count.
  static bool places_all(const std::vector<FakeFile>& files, std::uint32_t seed, std::size_t slot_count) {
    std::set<std::uint32_t> used;
    for (const FakeFile& file : files) used.insert(fnv1a_seeded(seed, file.key) & (slot_count - 1));
    return used.size() == files.size();
  }

  std::deque<std::string> hash_texts_;  // deques keep views stable while growing
  std::vector<std::string_view> script_hash_views_;
  std::deque<std::string> packed_;
  std::deque<std::string> keys_;
  std::deque<std::vector<std::string_view>> inline_views_;
  std::vector<EmbeddedFile> slots_;
  AssetTable table_;
};

}  // namespace quorix_telu::testing
