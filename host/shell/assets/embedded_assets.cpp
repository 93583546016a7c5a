#include "shell/assets/embedded_assets.hpp"

#include <brotli/decode.h>

namespace quorix_telu {

std::uint32_t fnv1a_seeded(std::uint32_t seed, std::string_view key) {
  std::uint32_t hash = seed;
  for (unsigned char byte : key) {
    hash = (hash ^ byte) * 16777619u;
  }
  // FNV's low bits depend only on the low bits of the seed and of each byte, and the slot is
  // taken from the low bits: mix every bit into them, or some key sets collide for every seed.
  hash ^= hash >> 16;
  hash *= 0x85ebca6bu;
  hash ^= hash >> 13;
  hash *= 0xc2b2ae35u;
  hash ^= hash >> 16;
  return hash;
}

const EmbeddedFile* find_asset(const AssetTable& table, std::string_view key) {
  if (table.slots.empty() || key.empty()) return nullptr;
  const auto mask = static_cast<std::uint32_t>(table.slots.size() - 1);
  const EmbeddedFile& slot = table.slots[fnv1a_seeded(table.seed, key) & mask];
  return slot.key == key ? &slot : nullptr;
}

Result<std::string> decompress_asset(const EmbeddedFile& file) {
  std::string out(file.raw_size, '\0');
  std::size_t decoded_size = out.size();
  const auto status = BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &decoded_size,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != file.raw_size) {
    return Error{"Embedded file " + std::string(file.key) + " is corrupt"};
  }
  return out;
}

}  // namespace quorix_telu
