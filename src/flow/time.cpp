/*
 * Converts between RFC 3339 text and UTC time points with nanoseconds. ParseRFC3339 checks the
 * fixed-width date and time by position, then walks the optional fraction and the zone with pos,
 * and must end exactly at the end of the text. FormatRFC3339 goes the other way and always writes
 * Z, so an offset that was read is not kept.
 */
#include "flow/time.h"

#include <fmt/format.h>

namespace tolva::flow {
namespace {

// Reads exactly `width` decimal digits at `pos`.
bool Digits(std::string_view s, size_t pos, size_t width, int& out) {
  if (pos + width > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

base::Result<Time> ParseRFC3339(std::string_view s) {
  using namespace std::chrono;
  auto bad = [&] { return base::Fail(fmt::format("parsing time \"{}\": not an RFC 3339 time", s)); };
  int y, mo, d, h, mi, sec;
  // The size test stands before the first direct index: 19 characters of date and time plus at
  // least a "Z" make 20, so s[4] to s[16] exist. Digits checks its own bounds.
  if (!Digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !Digits(s, 11, 2, h) || s[13] != ':' ||
      !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, sec)) {
    return bad();
  }
  year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // date.ok() refuses days such as 30 February. A leap second written as 60 is refused too.
  if (!date.ok() || h > 23 || mi > 59 || sec > 59) return bad();

  size_t pos = 19;
  int64_t frac_ns = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    int64_t scale = 100000000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // The first digit counts 100,000,000 ns, so ".5" gives 500,000,000. Digits after the ninth
      // are read past but add nothing.
      if (pos - start < 9) {
        frac_ns += (s[pos] - '0') * scale;
        scale /= 10;
      }
      ++pos;
    }
    if (pos == start) return bad();
  }
  if (pos >= s.size()) return bad();
  minutes offset{0};
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!Digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !Digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59) {
      return bad();
    }
    offset = hours{oh} + minutes{om};
    if (s[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return bad();
  }
  if (pos != s.size()) return bad();

  // A sys_time in nanoseconds covers the years 1678 to 2261.
  if (y < 1678 || y > 2261) {
    // Reported only after the whole text has passed the syntax checks, so this kind tells a
    // well-formed time from a malformed one.
    return base::Fail(fmt::format("parsing time \"{}\": year out of range", s), kTimeOutOfRangeKind);
  }
  Time t = sys_days{date} + hours{h} + minutes{mi} + seconds{sec} + nanoseconds{frac_ns};
  // Local time minus its offset is UTC: 14:34:56+02:00 becomes 12:34:56.
  return t - offset;
}

std::string FormatRFC3339(Time t) {
  using namespace std::chrono;
  // floor rather than a truncating cast, so that times before 1970 still get a time of day that is
  // not negative.
  auto day_point = floor<days>(t);
  year_month_day date{day_point};
  hh_mm_ss<nanoseconds> tod{t - day_point};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                tod.hours().count(), tod.minutes().count(), tod.seconds().count());
  if (auto ns = tod.subseconds().count(); ns != 0) {
    // Padding to nine digits keeps the leading zeros: 5,000,000 ns becomes "005000000" and then
    // "005". As ns is not 0, some digit remains.
    std::string frac = fmt::format("{:09}", ns);
    frac.erase(frac.find_last_not_of('0') + 1);
    out += '.';
    out += frac;
  }
  out += 'Z';
  return out;
}

}  // namespace tolva::flow
