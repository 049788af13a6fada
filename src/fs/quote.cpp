/*
 * Turns text into an escaped literal for reading or into a single shell word. QuoteGo decodes one
 * UTF-8 character at a time and lets IsPrint decide which may stand as they are. ShellWord looks
 * at bytes alone, so non-ASCII text is quoted whole.
 */
#include "fs/quote.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>

namespace tolva::fs {

namespace {
bool IsPrint(utf8proc_int32_t r) {
  if (r == ' ') return true;
  switch (utf8proc_category(r)) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return false;
    default:
      return true;
  }
}
}  // namespace

std::string QuoteGo(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    utf8proc_int32_t r = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                              static_cast<utf8proc_ssize_t>(text.size() - i), &r);
    // One bad byte is escaped and decoding resumes at the next, so valid characters after it
    // survive.
    if (n <= 0) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    std::string_view ch = text.substr(i, static_cast<size_t>(n));
    // Advance before the switch, whose cases continue the outer loop.
    i += static_cast<size_t>(n);
    switch (r) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (IsPrint(r)) {
      out += ch;
    } else if (r < ' ' || r == 0x7f) {
      out += fmt::format("\\x{:02x}", r);
    } else if (r < 0x10000) {
      out += fmt::format("\\u{:04x}", r);
    } else {
      out += fmt::format("\\U{:08x}", r);
    }
  }
  return out + "\"";
}

std::string ShellWord(std::string_view text) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("._-/:=@+,%").find(c) != std::string_view::npos;
  };
  // all_of holds for an empty range, so empty text is tested apart; it becomes '', still one
  // argument.
  if (!text.empty() && std::all_of(text.begin(), text.end(), plain)) return std::string(text);
  std::string out = "'";
  // Close, escaped quote, reopen: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace tolva::fs
