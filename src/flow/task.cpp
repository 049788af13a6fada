#include "flow/task.h"

#include <utf8proc.h>

#include "styling/ansi.h"

namespace tolva::flow {
namespace {

// Lower-cases a word, then upper-cases its first character. Bytes that are not valid UTF-8
// show as U+FFFD, so the display text is always valid.
void AppendTitleWord(std::string_view word, std::string& out) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(word.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(word.size());
  bool first = true;
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
      ++p;
      --left;
      first = false;
      continue;
    }
    cp = utf8proc_tolower(cp);
    // utf8proc upper-cases ß to ẞ; the Unicode simple mapping, which users expect, keeps ß.
    if (first && cp != 0xDF) cp = utf8proc_toupper(cp);
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t len = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
    p += n;
    left -= n;
    first = false;
  }
}

}  // namespace

std::string TaskStatus::String() const {
  std::string out;
  // The display text is drawn in tables, wait lines and notifications alike; whatever the
  // service put in the identifier, it reaches none of them as a terminal command.
  std::string clean = styling::StripTerminalControls(Value);
  std::string_view rest = clean;
  if (rest.empty()) return out;
  for (;;) {
    size_t cut = rest.find('_');
    AppendTitleWord(rest.substr(0, cut), out);
    if (cut == std::string_view::npos) break;
    out += ' ';
    rest.remove_prefix(cut + 1);
  }
  return out;
}

std::string Task::RepoFullName() const {
  constexpr std::string_view kPrefix = "github/";
  if (SourceID.size() >= kPrefix.size() && SourceID.starts_with(kPrefix)) return SourceID.substr(kPrefix.size());
  return SourceID;
}

}  // namespace tolva::flow
