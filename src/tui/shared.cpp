/*
 * Turns service errors into short readable text and fits single lines to the screen. ReadableError
 * finds the status and body, EnvelopeMessage looks for the service's own sentence in the body's
 * JSON, and OneLineCut shortens whichever text is shown. ShownError adds logging on top, and the
 * line helpers cut text before it is styled.
 */
#include "tui/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "styling/ansi.h"
#include "styling/wrap.h"
#include "theme/render.h"

namespace tolva::tui {
namespace {

constexpr std::string_view kStatusLead = "api error: status ";
constexpr std::string_view kContentLead = ", content: ";
// What a 401 adds after the body when the account has no code host connection.
constexpr std::string_view kConnectHint = "\nHave you connected your GitHub account";
// Enough for a service's sentence, short of a page of markup.
constexpr int kShownBodyCells = 160;

// The envelope's error.message at the start of `body`, which may go on after the JSON (hints).
// `end` gets the length of the JSON text.
std::optional<std::string> EnvelopeMessage(std::string_view body, size_t& end) {
  // Tries each closing brace from the last one back, because a hint after the JSON may hold braces
  // too; the longest prefix that parses wins. The test for zero keeps close - 1 from wrapping
  // round and restarting the search.
  for (size_t close = body.rfind('}'); close != std::string_view::npos; close = close ? body.rfind('}', close - 1) : std::string_view::npos) {
    auto j = nlohmann::json::parse(body.substr(0, close + 1), nullptr, false);
    if (j.is_discarded()) continue;
    // Set even when no message is found below, so the caller can still tell the JSON from the text
    // after it. It stays untouched when nothing parses.
    end = close + 1;
    if (!j.is_object()) return std::nullopt;
    auto e = j.find("error");
    if (e == j.end() || !e->is_object()) return std::nullopt;
    auto m = e->find("message");
    if (m == e->end() || !m->is_string() || m->get<std::string>().empty()) return std::nullopt;
    return m->get<std::string>();
  }
  return std::nullopt;
}

std::string OneLineCut(std::string_view text) {
  std::string clean = styling::StripTerminalControls(text);
  // Done before the search for more text, so that later lines holding only tabs count as blank.
  std::replace(clean.begin(), clean.end(), '\t', ' ');
  size_t nl = clean.find_first_of("\r\n");
  bool more = nl != std::string::npos && clean.find_first_not_of(" \r\n", nl) != std::string::npos;
  clean = clean.substr(0, nl);
  std::string cut = styling::Truncate(clean, kShownBodyCells, "…");
  if (more && !cut.ends_with("…")) cut += " …";
  return cut;
}

}  // namespace

// With status 503, an envelope message "busy" and a trailing "\nhint", the result is "api error:
// status 503: busy\nhint". Without digits after the lead, or without the content part, the text
// comes back as it was.
std::string ReadableError(std::string_view message) {
  size_t lead = message.find(kStatusLead);
  if (lead == std::string_view::npos) return std::string(message);
  size_t digits = lead + kStatusLead.size();
  size_t after = digits;
  while (after < message.size() && std::isdigit(static_cast<unsigned char>(message[after]))) ++after;
  if (after == digits || message.substr(after, kContentLead.size()) != kContentLead) return std::string(message);
  std::string_view body = message.substr(after + kContentLead.size());
  size_t end = 0;
  std::optional<std::string> said = EnvelopeMessage(body, end);
  std::string_view rest;
  if (end > 0) {
    rest = body.substr(end);
  } else if (size_t hint = body.rfind(kConnectHint); hint != std::string_view::npos) {
    rest = body.substr(hint);
  }
  std::string shown = said ? OneLineCut(*said) : OneLineCut(body.substr(0, body.size() - rest.size()));
  // Blank leftovers are dropped only now, since the cut above needs the length of rest.
  if (rest.find_first_not_of(" \r\n") == std::string_view::npos) rest = {};
  std::string out(message.substr(0, after));
  if (!shown.empty()) out += ": " + shown;
  out += rest;
  return out;
}

std::string ShownError(const base::Error& err) {
  std::string shown = ReadableError(err.message());
  if (shown != err.message()) base::log::Warn("Service error shown shortened", "shown", shown, "err", err.message());
  return shown;
}

std::string OneScreenLine(std::string_view text, int width) {
  // The styles wrap within the width less their frame, and draw a tab as four spaces.
  int room = theme::getWrapperStyle(width).GetWidth();
  // No room to measure against: the text goes back whole, tabs included.
  if (room <= 0) return std::string(text);
  std::string expanded;
  for (char c : text) {
    if (c == '\t') {
      expanded.append(4, ' ');
    } else {
      expanded.push_back(c);
    }
  }
  // Measured after expansion: "a\tb" counts as 6 cells, so a room of 5 cuts it.
  return styling::Truncate(expanded, room, "…");
}

std::string HelpLine(std::string_view text, const theme::Theme& theme, int width) {
  return theme::RenderHelp(OneScreenLine(text, width), theme, width);
}

widgets::TextArea NewPromptArea(std::string placeholder, int height, const theme::Theme& theme) {
  widgets::TextArea area;
  area.Prompt = "";
  area.Placeholder = std::move(placeholder);
  area.CharLimit = 0;
  area.SetHeight(height);
  area.SetWidth(100);
  area.ShowLineNumbers = false;
  area.KeyMap.InsertNewline.SetEnabled(false);
  area.FocusedStyle.Base = theme.TextAreaBorderStyle;
  // Same border as when focused, so losing focus does not change the frame.
  area.BlurredStyle.Base = theme.TextAreaBorderStyle;
  return area;
}

}  // namespace tolva::tui
