// Pictures as text: a PNG drawn with braille characters, each a grid of 2×4 dots, a dot lit
// where the picture is bright enough, each character in the colour of its lit dots (24-bit
// colour escapes). The caller fetches the picture; this only converts bytes.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tolva::widgets {

struct BrailleOptions {
  int Width = 60;   // characters per line
  int Height = 20;  // lines
  // A dot is lit where the brightness (0 to 255, transparent counting as black) is at least this.
  int Threshold = 128;
  bool Color = true;
  bool Invert = false;  // light the dark parts instead
};

// The picture stretched to Width × Height characters, lines joined with "\n". Fails on bytes
// that are not a PNG, and on pictures too large to decode safely.
base::Result<std::string> PictureToBraille(std::string_view png, const BrailleOptions& options = {});

}  // namespace tolva::widgets
