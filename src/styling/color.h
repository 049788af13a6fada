// Terminal colours: parsed from "#rrggbb", "#rrggbbaa" or an ANSI-256 number, and reduced to
// what a terminal's colour profile can show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolva::styling {

// What the output can show, from most to least capable.
enum class Profile { TrueColor, ANSI256, ANSI, Ascii };

const char* ProfileName(Profile profile);

class Color {
 public:
  enum class Kind : uint8_t { None, ANSI, ANSI256, RGB };

  // No colour: rendering it emits nothing.
  Color() = default;
  // Parses "#rrggbb", "#rrggbbaa" (alpha ignored), "#rgb" or a decimal 0..255. Anything else is no colour.
  Color(std::string_view text);  // NOLINT: implicit so styles read Foreground("#fbfcd4")
  Color(const char* text) : Color(std::string_view(text)) {}  // NOLINT
  static Color Rgb(uint8_t r, uint8_t g, uint8_t b);
  static Color Index(int index);  // 0..15 are ANSI colours, 16..255 the 256-colour palette

  Kind kind() const { return kind_; }
  bool empty() const { return kind_ == Kind::None; }
  int index() const { return index_; }
  uint8_t r() const { return r_; }
  uint8_t g() const { return g_; }
  uint8_t b() const { return b_; }

  // The colour as the profile shows it: true colour kept, or the nearest 256 or 16 colour, or none.
  Color Convert(Profile profile) const;
  // The SGR parameters ("38;2;251;252;212", "38;5;240", "91") for this colour under `profile`;
  // empty when the profile shows no colour.
  std::string Sequence(Profile profile, bool background) const;

  bool operator==(const Color&) const = default;

 private:
  Kind kind_ = Kind::None;
  uint8_t r_ = 0, g_ = 0, b_ = 0;
  int index_ = 0;
};

}  // namespace tolva::styling
