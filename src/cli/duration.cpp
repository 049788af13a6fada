/*
 * Converts typed durations to milliseconds and back to short text. ParseDuration takes number and
 * unit pairs off the front and adds them up, so "1h30m" is 3600000 + 1800000 = 5400000, and units
 * may repeat or come in any order. FormatDuration drops what is left below a second once the value
 * reaches one second, so 1500ms prints as "1s".
 */
#include "cli/duration.h"

#include <fmt/format.h>

#include <cmath>

namespace tolva::cli {

base::Result<std::chrono::milliseconds> ParseDuration(std::string_view text) {
  auto bad = [&] {
    return base::Fail(fmt::format("invalid duration \"{}\": use a number and a unit, such as 90s, 30m or 1h30m", text));
  };
  if (text.empty()) return bad();
  double total_ms = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t n = 0;
    bool dot = false;
    while (n < rest.size() && ((rest[n] >= '0' && rest[n] <= '9') || (rest[n] == '.' && !dot))) {
      dot = dot || rest[n] == '.';
      ++n;
    }
    // A sign or a missing number gives `n == 0`. The cap of 12 characters keeps std::stod well
    // within the range of a double.
    if (n == 0 || n > 12 || rest.substr(0, n) == ".") return bad();
    double value = std::stod(std::string(rest.substr(0, n)));
    rest.remove_prefix(n);
    double unit = 0;
    // "ms" must be tried before "m": otherwise "500ms" would read as 500 minutes and then fail on
    // the leftover "s".
    if (rest.starts_with("ms")) {
      unit = 1, rest.remove_prefix(2);
    } else if (rest.starts_with("s")) {
      unit = 1000, rest.remove_prefix(1);
    } else if (rest.starts_with("m")) {
      unit = 60 * 1000, rest.remove_prefix(1);
    } else if (rest.starts_with("h")) {
      unit = 3600 * 1000, rest.remove_prefix(1);
    } else {
      return bad();
    }
    total_ms += value * unit;
  }
  // Longer than a year is surely a slip of the finger, and would overflow later arithmetic.
  if (total_ms > 366.0 * 24 * 3600 * 1000) return bad();
  return std::chrono::milliseconds(static_cast<int64_t>(std::llround(total_ms)));
}

std::string FormatDuration(std::chrono::milliseconds d) {
  using namespace std::chrono;
  if (d < seconds(1)) return fmt::format("{}ms", d.count());
  auto h = duration_cast<hours>(d);
  auto m = duration_cast<minutes>(d - h);
  auto s = duration_cast<seconds>(d - h - m);
  std::string out;
  if (h.count() > 0) out += fmt::format("{}h", h.count());
  if (m.count() > 0) out += fmt::format("{}m", m.count());
  if (s.count() > 0 || out.empty()) out += fmt::format("{}s", s.count());
  return out;
}

}  // namespace tolva::cli
