/*
 * Parses colours from text and turns them into the parameters of SGR sequences. Sequence first has
 * Convert reduce the colour to what the profile can show, by the nearest palette entry, so a Color
 * keeps its full value and can be drawn under several profiles. Text that does not parse gives no
 * colour and raises no error.
 */
#include "styling/color.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace tolva::styling {
namespace {

struct Rgb {
  int r, g, b;
};

// The xterm default palette for the 16 ANSI colours.
constexpr std::array<Rgb, 16> kAnsiPalette = {{
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128}, {0, 128, 128},
    {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255},
    {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};

// Channel values of the 6x6x6 colour cube, palette entries 16 to 231; the steps are uneven, the
// first being the largest.
constexpr std::array<int, 6> kCubeLevels = {0, 0x5f, 0x87, 0xaf, 0xd7, 0xff};

// Expects 0 to 255. Entry 208 gives i = 192, so steps 5, 2, 0 and the colour {255, 135, 0}. From
// 232 on it is a grey ramp from 8 to 238.
Rgb PaletteRgb(int index) {
  if (index < 16) return kAnsiPalette[index];
  if (index < 232) {
    int i = index - 16;
    return {kCubeLevels[i / 36], kCubeLevels[(i / 6) % 6], kCubeLevels[i % 6]};
  }
  int level = 8 + (index - 232) * 10;
  return {level, level, level};
}

int Distance(Rgb a, Rgb b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  // Weighted towards green, which the eye resolves best ("redmean" would be closer still, but
  // this keeps ties stable and is good enough for picking a palette entry).
  return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

// The index of the nearest value in kCubeLevels: the limits lie midway between neighbours, such as
// 115 between 95 and 135. From there the levels are 40 apart, so a division does it.
int CubeStep(int v) {
  if (v < 48) return 0;
  if (v < 115) return 1;
  return (v - 35) / 40;
}

// Compares the best cube entry with the best grey. {100, 100, 100} has cube level 95 at distance
// 225 and grey level 98 at distance 36, so it becomes 241. On a tie the cube wins.
int NearestAnsi256(Rgb c) {
  int ri = CubeStep(c.r), gi = CubeStep(c.g), bi = CubeStep(c.b);
  Rgb cube{kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]};
  int cubeIndex = 16 + 36 * ri + 6 * gi + bi;
  int average = (c.r + c.g + c.b) / 3;
  // Without the cap, an average of 243 or more would give step 24 and an index beyond 255.
  int grayIndex = average > 238 ? 23 : (average - 3) / 10;
  if (grayIndex < 0) grayIndex = 0;
  int grayLevel = 8 + 10 * grayIndex;
  Rgb gray{grayLevel, grayLevel, grayLevel};
  return Distance(c, gray) < Distance(c, cube) ? 232 + grayIndex : cubeIndex;
}

int NearestAnsi16(Rgb c) {
  int best = 0, bestDistance = std::numeric_limits<int>::max();
  for (int i = 0; i < 16; ++i) {
    int d = Distance(c, kAnsiPalette[i]);
    // The strict comparison lets the lower index win a tie.
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const char* ProfileName(Profile profile) {
  switch (profile) {
    case Profile::TrueColor: return "TrueColor";
    case Profile::ANSI256: return "ANSI256";
    case Profile::ANSI: return "ANSI";
    case Profile::Ascii: return "Ascii";
  }
  return "?";
}

// Takes "#rgb", "#rrggbb", "#rrggbbaa" or a decimal number from 0 to 255. Anything else returns
// early with the members at their defaults.
Color::Color(std::string_view text) {
  if (text.empty()) return;
  if (text[0] == '#') {
    std::string_view hex = text.substr(1);
    if (hex.size() != 3 && hex.size() != 6 && hex.size() != 8) return;
    // All digits are checked before a member is set, so a bad one cannot leave half a colour.
    for (char c : hex)
      if (HexDigit(c) < 0) return;
    kind_ = Kind::RGB;
    if (hex.size() == 3) {
      // Multiplying by 17 doubles the digit: "8" becomes 0x88, "f" becomes 0xff.
      r_ = HexDigit(hex[0]) * 17, g_ = HexDigit(hex[1]) * 17, b_ = HexDigit(hex[2]) * 17;
    } else {  // an alpha pair after the six digits has no meaning on a terminal
      r_ = HexDigit(hex[0]) * 16 + HexDigit(hex[1]);
      g_ = HexDigit(hex[2]) * 16 + HexDigit(hex[3]);
      b_ = HexDigit(hex[4]) * 16 + HexDigit(hex[5]);
    }
    return;
  }
  int value = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing `end` rejects trailing text, as in "12px".
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 255) return;
  *this = Index(value);
}

Color Color::Rgb(uint8_t r, uint8_t g, uint8_t b) {
  Color c;
  c.kind_ = Kind::RGB;
  c.r_ = r, c.g_ = g, c.b_ = b;
  return c;
}

Color Color::Index(int index) {
  Color c;
  if (index < 0 || index > 255) return c;
  // The first 16 get a kind of their own because Sequence writes them with the short codes, which
  // the ANSI profile is limited to.
  c.kind_ = index < 16 ? Kind::ANSI : Kind::ANSI256;
  c.index_ = index;
  return c;
}

// Only ever reduces: a palette colour stays as it is under TrueColor and ANSI256.
Color Color::Convert(Profile profile) const {
  if (kind_ == Kind::None || profile == Profile::Ascii) return Color();
  switch (profile) {
    case Profile::TrueColor: return *this;
    case Profile::ANSI256:
      return kind_ == Kind::RGB ? Index(NearestAnsi256({r_, g_, b_})) : *this;
    case Profile::ANSI:
      if (kind_ == Kind::ANSI) return *this;
      if (kind_ == Kind::ANSI256) return Index(NearestAnsi16(PaletteRgb(index_)));
      return Index(NearestAnsi16({r_, g_, b_}));
    case Profile::Ascii: break;
  }
  return Color();
}

// Returns bare parameters, without ESC "[" and "m", and an empty string for no colour.
std::string Color::Sequence(Profile profile, bool background) const {
  Color c = Convert(profile);
  switch (c.kind_) {
    case Kind::None: return {};
    case Kind::ANSI: {
      // Colours 8 to 15 have their own bases: 12 becomes "94" as foreground and "104" as
      // background.
      int base = c.index_ < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
      return std::to_string(base + c.index_ % 8);
    }
    case Kind::ANSI256: return (background ? "48;5;" : "38;5;") + std::to_string(c.index_);
    case Kind::RGB:
      return (background ? "48;2;" : "38;2;") + std::to_string(c.r_) + ";" + std::to_string(c.g_) + ";" +
             std::to_string(c.b_);
  }
  return {};
}

}  // namespace tolva::styling
