/*
 * Assembles the welcome text from the logo, version and a git check; the overload without
 * arguments gathers its inputs from the shared state and calls the other.
 */
#include "tui/banner.h"

#include "local/local.h"
#include "theme/render.h"
#include "tui/shared.h"

namespace tolva::tui {

// Without a newline at the end this splits into exactly six lines, so the gradient gives each line
// its own shade (6 * i / 6 = i).
const char* const kTolvaLogo =
    "████████╗ ██████╗ ██╗     ██╗   ██╗ █████╗ \n"
    "╚══██╔══╝██╔═══██╗██║     ██║   ██║██╔══██╗\n"
    "   ██║   ██║   ██║██║     ██║   ██║███████║\n"
    "   ██║   ██║   ██║██║     ╚██╗ ██╔╝██╔══██║\n"
    "   ██║   ╚██████╔╝███████╗ ╚████╔╝ ██║  ██║\n"
    "   ╚═╝    ╚═════╝ ╚══════╝  ╚═══╝  ╚═╝  ╚═╝";

std::string genWelcomeBanner(const std::string& version, bool gitAvailable, int width) {
  const theme::Theme& t = TheSharedAttr().Theme;
  std::string out = "\n" + theme::RenderWithPurpleGradient(kTolvaLogo);
  out += "\n\n" + t.TolvaWelcomeStyle.Render("  Welcome to Tolva CLI!");
  out += "\n" + version + "\n";
  out += "  What would you like to build today?";
  if (!gitAvailable) {
    // The width affects only this warning, which RenderError wraps at width − 4; the logo keeps
    // its fixed size.
    out += theme::RenderError("\n  Warning: `git` is not installed on this machine, please install it first.\n", t, width);
  }
  return out;
}

std::string genWelcomeBanner() {
  const SharedAttr& attr = TheSharedAttr();
  return genWelcomeBanner(attr.Version, local::GitAvailable(), attr.Width);
}

}  // namespace tolva::tui
