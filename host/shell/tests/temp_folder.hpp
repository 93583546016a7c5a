#pragma once
// Temporary folders and small file helpers for the shell's tests.

#include <filesystem>
#include <fstream>
#include <string>

#include "store/tests/temp_dir.hpp"

namespace quorix_telu::testing {

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quorix_telu::testing
