/*
 * Pads, changes case, cuts and splits short texts, each function working on its own arguments
 * without shared state. The case functions decode UTF-8 with utf8proc and pass undecodable bytes
 * through. Padding and cutting count bytes, not characters or screen columns.
 */
#include "fs/text.h"

#include <vector>

#include <fmt/format.h>

#include <utf8proc.h>

#include <cstdlib>

namespace tolva::fs {

std::string PadToCenter(std::string_view text, int width) {
  long d = static_cast<long>(width) - static_cast<long>(text.size());
  long left = d / 2;
  // Takes the odd space: 5 bytes in width 10 give d = 5, two before and three after.
  long right = d - left;
  std::string out(static_cast<size_t>(std::labs(left)), ' ');
  out += text;
  out.append(static_cast<size_t>(std::labs(right)), ' ');
  return out;
}

std::string Capitalize(std::string_view text) {
  if (text.empty()) return {};
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                            static_cast<utf8proc_ssize_t>(text.size()), &cp);
  if (n <= 0) return std::string(text);  // not valid UTF-8 at the start: leave it alone
  utf8proc_uint8_t upper[4];
  auto len = utf8proc_encode_char(utf8proc_toupper(cp), upper);
  std::string out(reinterpret_cast<const char*>(upper), static_cast<size_t>(len));
  // Skips n, the bytes read, not len, the bytes written, as they can differ: "ı" takes two bytes,
  // its capital "I" one.
  out += text.substr(static_cast<size_t>(n));
  return out;
}

std::string ToLowerUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {  // the common case, without a table lookup
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      ++i;
      continue;
    }
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    // Copies a single byte and moves on, so the loop advances even on broken input.
    if (n <= 0) {
      out += text[i++];
      continue;
    }
    utf8proc_uint8_t buf[4];
    auto len = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
    i += static_cast<size_t>(n);
  }
  return out;
}

std::string_view CutToBytes(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[cut] is the first byte dropped; while it is a continuation byte, the cut lies inside a
  // character. "aé" cut to 2 finds the second byte of "é" there, steps back to 1 and gives "a".
  size_t cut = max_bytes;
  // A UTF-8 character is at most four bytes, so never step back more than three.
  for (int steps = 0; steps < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++steps) --cut;
  return text.substr(0, cut);
}

namespace {
// No "\n" here, since getline has already removed it; "\r" counts, so a CRLF line still yields a
// bare word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

base::Result<std::string> ReadOneWord(std::istream& in) {
  std::string line;
  // Fails only when nothing could be read: a last line without a newline is accepted.
  if (!std::getline(in, line)) return base::Fail("end of input");
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // Trailing blanks leave start equal to i, which must not count as a word.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  if (words.empty()) return base::Fail("the line is empty");
  if (words.size() > 1) return base::Fail(fmt::format("expected one word, got {}", words.size()));
  return words.front();
}

// Empty text counts as blank too.
bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos; }

}  // namespace tolva::fs
