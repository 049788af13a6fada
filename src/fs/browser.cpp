#include "fs/browser.h"

#include "fs/spawn.h"

namespace tolva::fs {

base::Status OpenBrowser(std::string_view url) {
  static constexpr const char* kOpeners[] = {"xdg-open", "x-www-browser", "www-browser"};
  for (const char* opener : kOpeners) {
    if (!LookPath(opener)) continue;
    // Output goes to /dev/null rather than a pipe: a browser started by the opener inherits it
    // and may keep it open long after the opener has exited.
    auto child = Child::Spawn({opener, std::string(url)}, SpawnOptions{.stdoutTo = Output::Discard,
                                                                        .stderrTo = Output::Inherit,
                                                                        .ownProcessGroup = false});
    if (!child) return std::unexpected(child.error());
    ExitResult exit = child->Wait(base::Context());
    if (exit.err) return std::unexpected(*exit.err);
    return {};
  }
  return base::Fail("xdg-open, x-www-browser, www-browser not found");
}

}  // namespace tolva::fs
