// Reads a fuzz input front to back as the choices of a script; once the bytes run out every
// read gives zeros, so any input is a whole script.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t *data, std::size_t size) : bytes_(data, size) {}

  bool Empty() const { return pos_ >= bytes_.size(); }
  std::size_t Left() const { return bytes_.size() - pos_; }

  std::uint8_t Byte() { return Empty() ? 0 : bytes_[pos_++]; }
  std::uint16_t U16() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | std::uint32_t{U16()} << 16;
  }
  // Up to count bytes (fewer at the end).
  std::span<const std::uint8_t> Take(std::size_t count) {
    const auto taken = bytes_.subspan(pos_, std::min(count, Left()));
    pos_ += taken.size();
    return taken;
  }
  std::span<const std::uint8_t> Rest() { return Take(Left()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};
