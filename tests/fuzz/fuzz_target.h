// A fuzz target: a function of arbitrary bytes that must neither crash nor break the checks it
// makes. The same source builds two ways: under libFuzzer (clang, scripts/fuzz), where it is
// the program's LLVMFuzzerTestOneInput, and into the plain replay driver of the normal test
// build, where it runs every kept input of its corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolva::fuzz {

using TargetFn = int (*)(const uint8_t* data, size_t size);

// Adds a target to the replay driver's table; the value is only there to run it at start.
bool Register(const char* name, TargetFn fn);

// Reports a broken check with the input being replayed (if known) and aborts, which libFuzzer
// records as a crash and saves the input for.
[[noreturn]] void CheckFailed(const char* what, const char* file, int line, const std::string& detail);

// A short printable form of bytes for failure messages: escapes, and cut after `limit` bytes.
std::string Quote(std::string_view bytes, size_t limit = 2000);

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tolva::fuzz

#define FUZZ_CHECK(cond)                                                   \
  do {                                                                     \
    if (!(cond)) ::tolva::fuzz::CheckFailed(#cond, __FILE__, __LINE__, {}); \
  } while (0)

// Like FUZZ_CHECK, with text that says what was seen.
#define FUZZ_CHECK_MSG(cond, detail)                                           \
  do {                                                                         \
    if (!(cond)) ::tolva::fuzz::CheckFailed(#cond, __FILE__, __LINE__, detail); \
  } while (0)

#ifdef TOLVA_LIBFUZZER
#define TOLVA_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#else
#define TOLVA_FUZZ_TARGET(name)                                                         \
  static int TolvaFuzz_##name(const uint8_t* data, size_t size);                        \
  [[maybe_unused]] static const bool tolva_fuzz_registered_##name =                     \
      ::tolva::fuzz::Register(#name, TolvaFuzz_##name);                                 \
  static int TolvaFuzz_##name(const uint8_t* data, size_t size)
#endif
