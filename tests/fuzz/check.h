// SPDX-License-Identifier: Zlib
// What the fuzz targets share: a check that ends the run on the spot, so that
// libFuzzer keeps the input that broke it, and a cursor over the input bytes.
#ifndef TESTS_FUZZ_CHECK_H
#define TESTS_FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);           \
      std::abort();                                                                                \
    }                                                                                              \
  } while (0)

// Reads the input front to back; once it is used up every read gives 0.
class Cursor {
public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return used_ >= size_; }
  size_t Left() const { return Empty() ? 0 : size_ - used_; }

  uint8_t Byte() { return Empty() ? 0 : data_[used_++]; }

  uint16_t Word() {
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }

  // The next n bytes, or fewer when the input ends first; moves past them.
  const uint8_t* Take(size_t n, size_t* got) {
    *got = n < Left() ? n : Left();
    const uint8_t* at = data_ + used_;
    used_ += *got;
    return at;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t used_ = 0;
};

#endif
