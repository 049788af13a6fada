// Splits one fuzz input into the pieces a target needs: small numbers taken from its end
// (chunk sizes, choices) and text taken from its front, so that mutating one never shifts
// the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolva::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  bool Empty() const { return rest_.empty(); }

  // The last byte (0 when there is none).
  uint8_t TakeByte() {
    if (rest_.empty()) return 0;
    auto b = static_cast<uint8_t>(rest_.back());
    rest_.remove_suffix(1);
    return b;
  }

  // Up to `n` bytes from the front.
  std::string_view TakeFront(size_t n) {
    std::string_view out = rest_.substr(0, n);
    rest_.remove_prefix(out.size());
    return out;
  }

  // The front up to the first `sep` (which is dropped), or everything.
  std::string_view TakeUntil(char sep) {
    size_t at = rest_.find(sep);
    std::string_view out = rest_.substr(0, at);
    rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
    return out;
  }

  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

}  // namespace tolva::fuzz
