// SHA-256 (FIPS 180-4) of our own: the record of installations hashes every file an
// installation wrote, and a crypto library would cost the program's start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

class Sha256 {
  public:
    Sha256();
    void update(const void* data, std::size_t size);
    // The digest; the object starts afresh after it.
    std::array<uint8_t, 32> finish();
    // The digest as 64 lower-case hex digits.
    std::string finish_hex();

  private:
    void block(const uint8_t* p);
    std::array<uint32_t, 8> h_;
    std::array<uint8_t, 64> buffer_{};
    std::size_t used_ = 0;
    uint64_t length_ = 0;  // bytes so far
};

std::string sha256_hex(std::string_view data);
// The hash and size of what the descriptor reads from its position to its end; false on a
// read error.
bool sha256_fd(int fd, std::string& hex, uint64_t& size);

}  // namespace pc
