/*
 * Puts the welcome text together as one string: gradient logo, styled greeting, version, question
 * and, without git, a warning. Printing it is left to the caller.
 */
#include "tui/banner.h"

#include "theme/render.h"

namespace tolva::tui {

const char* const kTolvaLogo =
    "████████╗ ██████╗ ██╗     ██╗   ██╗ █████╗ \n"
    "╚══██╔══╝██╔═══██╗██║     ██║   ██║██╔══██╗\n"
    "   ██║   ██║   ██║██║     ██║   ██║███████║\n"
    "   ██║   ██║   ██║██║     ╚██╗ ██╔╝██╔══██║\n"
    "   ██║   ╚██████╔╝███████╗ ╚████╔╝ ██║  ██║\n"
    "   ╚═╝    ╚═════╝ ╚══════╝  ╚═══╝  ╚═╝  ╚═╝";

std::string genWelcomeBanner(const std::string& version, bool gitAvailable, const theme::Theme& t, int width) {
  std::string out = "\n" + theme::RenderWithPurpleGradient(kTolvaLogo);
  out += "\n\n" + t.TolvaWelcomeStyle.Render("  Welcome to Tolva CLI!");
  out += "\n" + version + "\n";
  out += "  What would you like to build today?";
  if (!gitAvailable) {
    // RenderError wraps the warning at width − 4 and keeps its newlines, so it starts below the
    // question.
    out += theme::RenderError("\n  Warning: `git` is not installed on this machine, please install it first.\n", t, width);
  }
  return out;
}

}  // namespace tolva::tui
