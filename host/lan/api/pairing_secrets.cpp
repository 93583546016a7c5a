/*
 * Draws the pairing code and the token from getrandom, discarding the draws that would make some
 * digits or characters likelier than others.
 */
#include "lan/api/pairing_secrets.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace quorix_telu {
namespace {

void fill_random(void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (size > 0) {
    // getrandom may return fewer bytes than asked, so the loop advances by what it got; EINTR
    // retries, and any other error throws.
    const ssize_t got = getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("random source unavailable");
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
}

}  // namespace

std::string new_pair_code() {
  // 4,294,000,000 is the largest multiple of 10^6 that fits in 32 bits.
  constexpr std::uint32_t kLimit = 4'294'000'000u;
  std::uint32_t draw;
  do {
    fill_random(&draw, sizeof draw);
  } while (draw >= kLimit);
  // Six digits and the terminating zero fit in eight bytes.
  char text[8];
  std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(draw % 1'000'000u));
  return text;
}

std::string new_lan_token() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kAccept = 62 * 4;  // bytes at or above 248 would favour some characters
  std::string token;
  token.reserve(40);
  unsigned char pool[64];
  while (token.size() < 40) {
    fill_random(pool, sizeof pool);
    for (const unsigned char b : pool) {
      // Bytes 0..247 cover each of the 62 characters four times; a 64-byte pool is drawn again
      // until 40 are taken.
      if (b >= kAccept) continue;
      token.push_back(kAlphabet[b % 62]);
      if (token.size() == 40) break;
    }
  }
  return token;
}

}  // namespace quorix_telu
