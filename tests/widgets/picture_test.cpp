/*
 * Makes small PNG pictures in memory and checks the braille text that PictureToBraille turns them
 * into. One character covers 2 × 4 dots, so pictures of matching size let a test say exactly which
 * dots are lit. MakePng encodes whatever a callback paints, and the cases then vary threshold,
 * inversion, colour, transparency and size. Bad input is expected to come back as an error value.
 */
#include "widgets/picture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace tolva::widgets {
namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

// A PNG of w × h pixels coloured by `at(x, y)`.
std::string MakePng(int w, int h, const std::function<Rgba(int, int)>& at) {
  std::vector<uint8_t> pixels;
  // Rows go top to bottom with four bytes a pixel and no gaps, the layout that the row stride of 0
  // below stands for.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgba p = at(x, y);
      pixels.insert(pixels.end(), {p.r, p.g, p.b, p.a});
    }
  }
  png_image image{};
  // The rest of the structure must be zero and the version set before libpng accepts it.
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call has no buffer and only reports the size needed; the second writes into a buffer
  // of that size.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  // The second call sets the size to the bytes really written, so any spare tail is cut off.
  out.resize(size);
  return out;
}

const Rgba kWhite{255, 255, 255, 255};
const Rgba kBlack{0, 0, 0, 255};
const Rgba kYellow{255, 255, 0, 255};

TEST(PictureTest, LeftHalfLitInItsColour) {
  // 4 × 8 pixels, two characters by two lines: the left column of dots of every character lit.
  std::string png = MakePng(4, 8, [](int x, int) { return x % 2 == 0 ? kWhite : kBlack; });
  auto art = PictureToBraille(png, {.Width = 2, .Height = 2});
  ASSERT_TRUE(art) << art.error().message();
  // Neighbours of one colour share a single escape. Each line still opens its own colour and
  // resets it before the line break.
  EXPECT_EQ(*art, "\x1b[38;2;255;255;255m⡇⡇\x1b[0m\n\x1b[38;2;255;255;255m⡇⡇\x1b[0m");
}

TEST(PictureTest, ThresholdInversionAndNoColour) {
  const Rgba grey{100, 100, 100, 255};
  std::string png = MakePng(2, 4, [&](int, int y) { return y < 2 ? grey : kBlack; });
  struct Case {
    int threshold;
    bool invert;
    const char* want;
  };
  // The grey has brightness 100, so it is dark at 128 and lit at 50. At 0 even black is lit, which
  // shows that a value equal to the threshold counts. Inversion at 50 lights the black rows
  // instead.
  const Case cases[] = {
      {128, false, "⠀"},  // grey is too dark
      {50, false, "⠛"},   // the top two rows of dots
      {50, true, "⣤"},    // the bottom two rows
      {0, false, "⣿"},    // everything
  };
  for (const auto& c : cases) {
    auto art = PictureToBraille(png, {.Width = 1, .Height = 1, .Threshold = c.threshold, .Color = false, .Invert = c.invert});
    ASSERT_TRUE(art);
    EXPECT_EQ(*art, c.want) << c.threshold << (c.invert ? " inverted" : "");
  }
}

TEST(PictureTest, TransparentIsDarkAndColoursChangeOnlyWhenNeeded) {
  std::string png = MakePng(6, 4, [](int x, int) {
    if (x < 2) return kYellow;
    if (x < 4) return Rgba{255, 255, 255, 0};  // transparent white
    return kYellow;
  });
  auto art = PictureToBraille(png, {.Width = 3, .Height = 1});
  ASSERT_TRUE(art);
  // The transparent pixels are white underneath yet light no dots. An empty character needs no
  // colour, so the yellow opened for the first one carries on to the third.
  EXPECT_EQ(*art, "\x1b[38;2;255;255;0m⣿⠀⣿\x1b[0m");
}

TEST(PictureTest, ScalesToTheSizeAsked) {
  // The picture's size is no multiple of the 120 × 80 dots asked for, so it has to be resampled.
  std::string png = MakePng(37, 23, [](int x, int y) { return (x + y) % 3 ? kWhite : kBlack; });
  auto art = PictureToBraille(png, {.Width = 60, .Height = 20, .Color = false});
  ASSERT_TRUE(art);
  int lines = 1;
  for (char c : *art) lines += c == '\n';
  EXPECT_EQ(lines, 20);
  // 20 lines of 60 characters make 3600 bytes, and the 19 line breaks between them bring it to
  // 3619.
  EXPECT_EQ(art->size(), 20u * 60u * 3u + 19u) << "60 three-byte characters a line";
}

TEST(PictureTest, RejectsWhatIsNotAPicture) {
  EXPECT_FALSE(PictureToBraille("not a png"));
  EXPECT_FALSE(PictureToBraille(""));
  std::string png = MakePng(2, 2, [](int, int) { return kWhite; });
  EXPECT_FALSE(PictureToBraille(png.substr(0, png.size() / 2))) << "cut short";
  // A good picture still fails when the size asked for has no columns.
  EXPECT_FALSE(PictureToBraille(png, {.Width = 0, .Height = 5}));
}

}  // namespace
}  // namespace tolva::widgets
