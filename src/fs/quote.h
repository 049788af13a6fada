// Double-quoted text with escapes, the way Go's %q writes it: printable characters as they are,
// \n, \t and friends for the usual controls, \xNN for other control bytes and invalid UTF-8,
// \uNNNN or \UNNNNNNNN for other unprintable characters.
#pragma once

#include <string>
#include <string_view>

namespace tolva::fs {

std::string QuoteGo(std::string_view text);

// `text` as one word of a shell command the user may copy: as it is when it holds only letters,
// digits and "._-/:=@+,%", otherwise in single quotes (a quote inside written as '\'').
std::string ShellWord(std::string_view text);

}  // namespace tolva::fs
