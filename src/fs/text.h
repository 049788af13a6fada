// Small text operations shared by the command line and the interface.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tolva::fs {

// Centres `text` in `width` by byte length: (width - len) / 2 spaces (rounded toward zero)
// before and the rest after. A text longer than the width still gets the absolute values of
// those counts on both sides (11 bytes in width 7: two spaces before and two after).
std::string PadToCenter(std::string_view text, int width);

// The first Unicode character in upper case, the rest unchanged; "" stays "".
std::string Capitalize(std::string_view text);

// Every character in lower case by Unicode's simple case mapping ("ÉMILE" gives "émile");
// bytes that are not valid UTF-8 are kept as they are.
std::string ToLowerUnicode(std::string_view text);

// At most `max_bytes` bytes of `text`, cut back to a character boundary so that a UTF-8
// character is never split.
std::string_view CutToBytes(std::string_view text, size_t max_bytes);

// Whether `text` holds nothing but white space (spaces, tabs, line breaks, form feeds).
bool IsBlank(std::string_view text);

// Reads one line holding exactly one word (surrounding blanks dropped), as an answer typed at a
// prompt. An empty line ("the line is empty"), the end of input ("end of input") and more than
// one word ("expected one word, got N") are errors.
base::Result<std::string> ReadOneWord(std::istream& in);

}  // namespace tolva::fs
