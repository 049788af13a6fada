/*
 * Connects the login dialogues to the terminal: LoginAction supplies callbacks for printing,
 * reading a code and opening a browser, and `no_launch_browser` picks the manual dialogue over the
 * browser one.
 */
#include <fmt/format.h>

#include <cstdio>
#include <iostream>

#include "auth/login_dialogue.h"
#include "auth/storage.h"
#include "cli/actions.h"
#include "cli/tree.h"
#include "fs/browser.h"
#include "fs/text.h"

namespace tolva::cli {

base::Status LoginAction(const Args&) {
  auth::LoginIO io{
      .print =
          [](std::string_view text) {
            fmt::print("{}", text);
            // Flushed each time, so that a prompt without a newline shows before input is awaited.
            std::fflush(stdout);
          },
      .read_code = [] { return fs::ReadOneWord(std::cin); },
      .open_browser = [](std::string_view url) { return fs::OpenBrowser(url); },
  };
  auto deps = auth::DefaultDeps();
  return GetOptions().no_launch_browser ? auth::ManualLogin(io, deps) : auth::BrowserLogin(io, deps);
}

base::Status LogoutAction(const Args&) {
  auth::RemoveSavedToken();
  fmt::print("You are now logged out.\n");
  return {};
}

}  // namespace tolva::cli
