/*
 * Scans drawn text for invalid UTF-8, unwanted terminal bytes and lines that are too wide. The
 * three checks share one convention: an empty string means no problem, otherwise the text
 * describes the first one found. Callers can therefore run them in turn and stop at the first
 * message.
 */
#include "fuzz/text_checks.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include "fuzz/fuzz_target.h"
#include "styling/ansi.h"
#include "styling/profile.h"
#include "styling/width.h"

namespace tolva::fuzz {

void DrawInTrueColour() {
  // A static initialiser runs once, so calling this for every input sets the profile only the
  // first time.
  static const bool done = [] {
    styling::SetDefaultProfile(styling::Profile::TrueColor);
    return true;
  }();
  (void)done;
}

std::string Utf8Problem(std::string_view s) {
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  size_t at = 0;
  while (at < s.size()) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p + at, static_cast<utf8proc_ssize_t>(s.size() - at), &cp);
    if (n <= 0) return fmt::format("invalid UTF-8 at byte {} of {}", at, Quote(s));
    at += static_cast<size_t>(n);
  }
  return {};
}

std::string TerminalProblem(std::string_view s, bool tabs) {
  for (size_t i = 0; i < s.size();) {
    // A colour sequence is skipped whole, otherwise its ESC byte would be reported below as a
    // control character.
    if (size_t n = styling::EscapeLength(s, i)) {
      if (!styling::IsSgr(s.substr(i, n))) {
        return fmt::format("escape sequence {} in {}", Quote(s.substr(i, n)), Quote(s));
      }
      i += n;
      continue;
    }
    auto c = static_cast<unsigned char>(s[i]);
    // The last case is U+0080 to U+009F, encoded as 0xc2 and a byte up to 0x9f; © (0xc2 0xa9)
    // passes.
    bool control = (c < 0x20 && c != '\n' && !(tabs && c == '\t')) || c == 0x7f ||
                   (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(s[i + 1]) <= 0x9f);
    if (control) return fmt::format("control character at byte {} of {}", i, Quote(s));
    ++i;
  }
  return {};
}

std::string WidthProblem(std::string_view s, int width) {
  size_t start = 0;
  for (;;) {
    size_t end = s.find('\n', start);
    std::string_view line = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (int w = styling::StringWidth(line); w > width) {
      return fmt::format("a line {} cells wide at width {}: {}", w, width, Quote(line));
    }
    // Tested after measuring, so text after the last newline is checked too.
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
}

}  // namespace tolva::fuzz
