/*
 * Turns PNG bytes into lines of braille characters, keeping no state between calls. Decode checks
 * the size and unpacks the picture to RGBA. PictureToBraille then lays a grid of dots over it, has
 * Sample average the pixels under each dot, and compares the brightness with the threshold. The
 * lit dots of a character are gathered into one byte, which AppendBraille writes as UTF-8, after a
 * colour escape where one is needed.
 */
#include "widgets/picture.h"

#include <png.h>

#include <fmt/format.h>

#include <cstdint>
#include <vector>

namespace tolva::widgets {
namespace {

// Pictures come from the network: refuse what would take more than ~100 MB to decode.
constexpr uint64_t kMaxPixels = 25'000'000;

struct Pixel {
  double r = 0, g = 0, b = 0, a = 0;  // colour weighted by coverage (alpha), alpha 0..1
};

struct Image {
  int width = 0, height = 0;
  // Four bytes per pixel, row after row without gaps; Sample's index arithmetic relies on this.
  std::vector<uint8_t> rgba;
};

base::Result<Image> Decode(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // This reads only the header, so the dimensions can be checked before memory for the pixels is
  // taken.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return base::Fail(fmt::format("failed to read the picture: {}", image.message));
  }
  // The product needs 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the check.
  if (static_cast<uint64_t>(image.width) * image.height > kMaxPixels) {
    png_image_free(&image);
    return base::Fail(fmt::format("picture too large: {}x{}", image.width, image.height));
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from the format.
  image.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return base::Fail("failed to decode the picture: " + message);
  }
  return out;
}

// The average of the source pixels under dot (dx, dy) of a dotsW × dotsH grid.
Pixel Sample(const Image& img, int dx, int dy, int dotsW, int dotsH) {
  // Neighbouring dots share their boundary, so no pixel is skipped: at width 300 and 120 dots, dot
  // 1 covers pixels 2 to 4. If the picture has fewer pixels than dots, the minimum of one pixel
  // repeats some: at width 60, dots 0 and 1 both read pixel 0.
  int x0 = static_cast<int>(static_cast<int64_t>(dx) * img.width / dotsW);
  int x1 = std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(dx + 1) * img.width / dotsW));
  int y0 = static_cast<int>(static_cast<int64_t>(dy) * img.height / dotsH);
  int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(dy + 1) * img.height / dotsH));
  Pixel sum;
  int n = 0;
  for (int y = y0; y < y1 && y < img.height; ++y) {
    for (int x = x0; x < x1 && x < img.width; ++x) {
      const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
      double a = p[3] / 255.0;
      sum.r += p[0] * a;
      sum.g += p[1] * a;
      sum.b += p[2] * a;
      sum.a += a;
      ++n;
    }
  }
  // Divides by the number of pixels, not by their alpha, so a partly transparent area stays
  // darker.
  if (n > 0) {
    sum.r /= n;
    sum.g /= n;
    sum.b /= n;
    sum.a /= n;
  }
  return sum;
}

// Bit of dot (x, y) in a braille character: the left column is dots 1, 2, 3, 7, the right 4, 5, 6, 8.
constexpr uint8_t kDotBits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// Braille patterns start at U+2800 and take three bytes in UTF-8: bits 0x01 give U+2801, or E2 A0
// 81. Bits of 0 give the blank pattern, which still fills its place in the line.
void AppendBraille(std::string& out, uint8_t bits) {
  char32_t cp = 0x2800 + bits;
  out += static_cast<char>(0xE0 | (cp >> 12));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

}  // namespace

base::Result<std::string> PictureToBraille(std::string_view png, const BrailleOptions& options) {
  if (options.Width <= 0 || options.Height <= 0) return base::Fail("picture size must be positive");
  auto decoded = Decode(png);
  if (!decoded) return std::unexpected(decoded.error());
  const Image& img = *decoded;
  int dotsW = options.Width * 2, dotsH = options.Height * 4;

  std::string out;
  for (int row = 0; row < options.Height; ++row) {
    if (row > 0) out += '\n';
    // Starts empty on each line because the line before ended with a reset; every line carries its
    // own colours.
    std::string lastColor;
    for (int col = 0; col < options.Width; ++col) {
      uint8_t bits = 0;
      double r = 0, g = 0, b = 0, weight = 0;
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 2; ++x) {
          Pixel p = Sample(img, col * 2 + x, row * 4 + y, dotsW, dotsH);
          double brightness = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;  // over black
          // The comparison with Invert flips the result, so with Invert set fully transparent dots
          // are lit at any positive threshold.
          bool lit = (brightness >= options.Threshold) != options.Invert;
          if (!lit) continue;
          bits |= kDotBits[y][x];
          r += p.r;
          g += p.g;
          b += p.b;
          weight += p.a;
        }
      }
      // Lit dots can all be transparent when inverted; their weight is 0, and there is no colour
      // to divide out.
      if (options.Color && bits != 0 && weight > 0) {
        // Back from "over black" to the colour itself, so faint edges keep their hue.
        auto channel = [&](double v) { return static_cast<int>(std::min(255.0, v / weight + 0.5)); };
        // White at alpha 0.8 was summed as 204, and 204 / 0.8 gives 255 again.
        std::string color = fmt::format("\x1b[38;2;{};{};{}m", channel(r), channel(g), channel(b));
        if (color != lastColor) out += color;
        lastColor = std::move(color);
      }
      AppendBraille(out, bits);
    }
    if (!lastColor.empty()) out += "\x1b[0m";
  }
  return out;
}

}  // namespace tolva::widgets
