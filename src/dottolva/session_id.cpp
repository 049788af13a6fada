/*
 * Judges a session id by its characters alone, never looking up whether such a session exists.
 */
#include "dottolva/session_id.h"

#include <fmt/format.h>

#include <algorithm>

#include "fs/quote.h"

namespace tolva::dottolva {

base::Status CheckSessionId(std::string_view id) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  };
  // "." and ".." pass the character test yet name folders, so ids of dots alone are caught
  // separately; "a..b" is still accepted.
  bool dots = std::all_of(id.begin(), id.end(), [](char c) { return c == '.'; });
  if (!id.empty() && id.front() != '-' && !dots && std::all_of(id.begin(), id.end(), plain)) return {};
  return base::Fail(fmt::format(
      "{} is not a session id: an id is made of letters, digits, \".\", \"_\" and \"-\" and does not start with \"-\". "
      "See \"tolva remote list --session\" for the ids of your sessions.",
      fs::QuoteGo(id)));
}

}  // namespace tolva::dottolva
