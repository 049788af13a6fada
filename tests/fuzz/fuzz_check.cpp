/*
 * Turns a broken check into a message on stderr and an abort. The replay driver stores the path of
 * an input before its target runs and clears it afterwards, and CheckFailed reads that slot to
 * name the file.
 */
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_target.h"
#include "fuzz/replay.h"

namespace tolva::fuzz {

namespace {

const char*& CurrentInputSlot() {
  // Holds only the pointer, so the caller's string must outlive the replay of that input.
  static const char* path = nullptr;
  return path;
}

}  // namespace

void SetCurrentInput(const char* path) { CurrentInputSlot() = path; }

std::string Quote(std::string_view bytes, size_t limit) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        // Non-ASCII is escaped byte by byte: é prints as \xc3\xa9.
        if (c < 0x20 || c >= 0x7f) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  // The limit counts input bytes, not printed characters.
  if (bytes.size() > limit) out += fmt::format("... ({} bytes)", bytes.size());
  return out;
}

void CheckFailed(const char* what, const char* file, int line, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, what);
  if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
  if (const char* path = CurrentInputSlot()) std::fprintf(stderr, "  input: %s\n", path);
  // abort need not flush stdio buffers.
  std::fflush(stderr);
  std::abort();
}

}  // namespace tolva::fuzz
