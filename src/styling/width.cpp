/*
 * Measures text in terminal cells, one grapheme cluster at a time. StringWidth tries EscapeLength
 * at each position before it asks NextGrapheme, since NextGrapheme does not recognise escape
 * sequences; Width measures line by line and keeps the maximum. No state is held between calls.
 */
#include "styling/width.h"

#include <utf8proc.h>

#include <algorithm>

#include "styling/ansi.h"

namespace tolva::styling {
namespace {

constexpr utf8proc_int32_t kVariationSelector16 = 0xFE0F;  // asks for emoji presentation

bool IsRegionalIndicator(utf8proc_int32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7f; }

int CodepointWidth(utf8proc_int32_t cp) {
  if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return 0;
  return utf8proc_charwidth(cp);
}

}  // namespace

Grapheme NextGrapheme(std::string_view s, size_t pos) {
  auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  // Read without a bounds check, so pos must be less than s.size().
  auto c = static_cast<unsigned char>(s[pos]);
  // Plain ASCII followed by ASCII (or nothing) is a cluster of its own: the common case, kept fast.
  if (c < 0x80 && (pos + 1 >= s.size() || static_cast<unsigned char>(s[pos + 1]) < 0x80)) {
    // The following byte matters because a combining mark may join an ASCII letter: "e" then
    // U+0301 starts a non-ASCII byte, takes the slow path and comes back as 3 bytes, 1 cell.
    return {1, IsPrintableAscii(c) ? 1 : 0};
  }
  utf8proc_int32_t first = 0;
  utf8proc_ssize_t n = utf8proc_iterate(bytes + pos, static_cast<utf8proc_ssize_t>(s.size() - pos), &first);
  // A size of 1 keeps callers' loops moving past a bad byte.
  if (n <= 0) return {1, 1};
  size_t end = pos + static_cast<size_t>(n);
  int width = CodepointWidth(first);
  bool emojiPresentation = false;
  utf8proc_int32_t prev = first;
  utf8proc_int32_t state = 0;
  while (end < s.size() && s[end] != '\x1b') {
    utf8proc_int32_t next = 0;
    utf8proc_ssize_t m = utf8proc_iterate(bytes + end, static_cast<utf8proc_ssize_t>(s.size() - end), &next);
    if (m <= 0 || utf8proc_grapheme_break_stateful(prev, next, &state)) break;
    if (next == kVariationSelector16) emojiPresentation = true;
    // The widest codepoint counts, not the sum: two wide emoji joined by U+200D give max(2, 0, 2)
    // = 2.
    width = std::max(width, CodepointWidth(next));
    prev = next;
    end += static_cast<size_t>(m);
  }
  // U+2764 alone is 1 cell, but U+2764 U+FE0F becomes 2. A cluster without cells stays at 0.
  if (width > 0 && (emojiPresentation || IsRegionalIndicator(first))) width = 2;
  return {end - pos, width};
}

int StringWidth(std::string_view s) {
  int width = 0;
  for (size_t i = 0; i < s.size();) {
    if (size_t n = EscapeLength(s, i)) {
      i += n;
      continue;
    }
    Grapheme g = NextGrapheme(s, i);
    width += g.width;
    i += g.size;
  }
  return width;
}

int Width(std::string_view s) {
  int widest = 0;
  size_t start = 0;
  while (true) {
    size_t nl = s.find('\n', start);
    widest = std::max(widest, StringWidth(s.substr(start, nl == std::string_view::npos ? nl : nl - start)));
    if (nl == std::string_view::npos) return widest;
    start = nl + 1;
  }
}

int Height(std::string_view s) { return 1 + static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace tolva::styling
