/*
 * Chooses a colour profile from the environment and keeps one for the whole process. The fd
 * overload feeds getenv and isatty to the rules in the first DetectProfile; DefaultProfile runs it
 * on standard output while g_profile is empty, and SetDefaultProfile overwrites whatever is
 * stored.
 */
#include "styling/profile.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace tolva::styling {
namespace {

bool Contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// -1 means nothing chosen yet; any other value is a Profile cast to int.
std::atomic<int> g_profile{-1};

}  // namespace

Profile DetectProfile(const EnvLookup& env, bool isTerminal) {
  if (!isTerminal) return Profile::Ascii;
  auto noColor = env("NO_COLOR");
  if (noColor && !noColor->empty()) return Profile::Ascii;
  std::string term = env("TERM").value_or("");
  if (term.empty() || term == "dumb") return Profile::Ascii;
  std::string colorTerm = env("COLORTERM").value_or("");
  if (colorTerm == "truecolor" || colorTerm == "24bit") return Profile::TrueColor;
  // A substring match, so "xterm-kitty" counts. It precedes the 256-colour test, which would lower
  // a TERM that matches both.
  for (std::string_view name : {"kitty", "alacritty", "wezterm", "ghostty", "contour", "rio", "direct", "truecolor"})
    if (Contains(term, name)) return Profile::TrueColor;
  if (Contains(term, "256color") || !colorTerm.empty()) return Profile::ANSI256;
  return Profile::ANSI;
}

Profile DetectProfile(int fd) {
  auto env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
  return DetectProfile(env, isatty(fd) == 1);
}

Profile DefaultProfile() {
  int p = g_profile.load(std::memory_order_acquire);
  if (p >= 0) return static_cast<Profile>(p);
  int detected = static_cast<int>(DetectProfile(STDOUT_FILENO));
  int expected = -1;
  // Stores only if the value is still -1, so a profile set while detection ran wins; the load
  // below returns whichever stuck.
  g_profile.compare_exchange_strong(expected, detected, std::memory_order_acq_rel);
  return static_cast<Profile>(g_profile.load(std::memory_order_acquire));
}

void SetDefaultProfile(Profile profile) { g_profile.store(static_cast<int>(profile), std::memory_order_release); }

}  // namespace tolva::styling
