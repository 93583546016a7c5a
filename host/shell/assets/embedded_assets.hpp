#pragma once
// The front end's build output as it is compiled into the program: one Brotli-compressed file
// per path, placed in a table by a perfect hash, plus the script hash sources for the policy.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace quorix_telu {

struct EmbeddedFile {
  std::string_view key;  // "/index.html"; empty for an unused slot
  std::span<const unsigned char> brotli;
  std::size_t raw_size = 0;
  std::span<const std::string_view> inline_script_hashes;  // pages only
};

struct AssetTable {
  std::span<const EmbeddedFile> slots;  // a power of two long
  std::uint32_t seed = 0;
  std::span<const std::string_view> script_hashes;  // every script file of the build
};

// The table generated at build time.
const AssetTable& embedded_assets();

// Seeded FNV-1a; the generator places every key with the same function.
std::uint32_t fnv1a_seeded(std::uint32_t seed, std::string_view key);

// One hash and one comparison: the file of that key, or nullptr.
const EmbeddedFile* find_asset(const AssetTable& table, std::string_view key);

// The file's original bytes.
Result<std::string> decompress_asset(const EmbeddedFile& file);

}  // namespace quorix_telu
