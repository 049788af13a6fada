// Pictures from the network drawn as braille art at the size /lucky uses. The chunk checksums
// of a PNG input are put right first (anyone serving a picture can compute them), so mutations
// reach the decoder instead of stopping at a checksum. The art is always the asked size: Height
// lines of Width cells, whole UTF-8 characters, colours only.
#include <fmt/format.h>
#include <zlib.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/text_checks.h"
#include "styling/width.h"
#include "widgets/picture.h"

namespace {

using namespace tolva;

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";

uint32_t BigEndian(std::string_view s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

void FixChecksums(std::string& png) {
  if (!png.starts_with(kSignature)) return;
  size_t at = kSignature.size();
  while (at + 12 <= png.size()) {
    uint32_t length = BigEndian(png, at);
    if (length > png.size() - at - 12) return;
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
    for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(picture) {
  fuzz::FuzzInput in(data, size);
  uint8_t shape = in.TakeByte();
  // The size /lucky draws, or a small one chosen by the input.
  widgets::BrailleOptions options;
  if (shape & 1) {
    options.Width = 1 + (shape >> 1) % 8;
    options.Height = 1 + (shape >> 4) % 4;
    options.Invert = shape & 0x80;
  }
  std::string png(in.Rest());
  FixChecksums(png);
  auto art = widgets::PictureToBraille(png, options);
  if (!art) return 0;
  std::string problem = fuzz::Utf8Problem(*art);
  if (problem.empty()) problem = fuzz::TerminalProblem(*art, false);
  FUZZ_CHECK_MSG(problem.empty(), problem);
  int lines = 0;
  size_t start = 0;
  for (;;) {
    size_t end = art->find('\n', start);
    std::string_view line = std::string_view(*art).substr(start, end == std::string::npos ? std::string::npos : end - start);
    ++lines;
    FUZZ_CHECK_MSG(styling::StringWidth(line) == options.Width,
                   fmt::format("line {} is {} cells, not {}", lines, styling::StringWidth(line), options.Width));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  FUZZ_CHECK_MSG(lines == options.Height, fmt::format("{} lines, not {}", lines, options.Height));
  return 0;
}
