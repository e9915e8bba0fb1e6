// SHA-1 (FIPS 180-4), for the check of a CHD against the hash of its data
// that its header keeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class Sha1 {
  public:
    Sha1();
    void take(const unsigned char* bytes, std::size_t size);
    // The digest of everything taken; the object is spent afterwards.
    std::array<unsigned char, 20> finish();

  private:
    void block(const unsigned char* bytes);

    std::array<std::uint32_t, 5> state_;
    std::array<unsigned char, 64> pending_{};
    std::size_t pending_size_ = 0;
    std::uint64_t total_ = 0;
};
