// The full-screen interface run for real in a private tmux server, against the local service.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "e2e_fixture.h"
#include "examples/tmux.h"

namespace tolva::e2e {

class Interface : public E2E {
 protected:
  // Writes a script that runs tolva with the test's environment, then reports how it ended
  // and the terminal's modes.
  std::string Script(const std::string& args) {
    std::filesystem::path script = home_ / "run-tolva.sh";
    std::ofstream out(script);
    out << "#!/bin/sh\n";
    for (const auto& [k, v] : sim_.ClientEnv()) out << "export " << k << "='" << v << "'\n";
    out << "export HOME='" << home_.str() << "' TOLVA_UPDATE_URL='' GIT_TERMINAL_PROMPT=0\n"
        << "unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR\n"
        << "'" << TOLVA_BIN << "' " << args << "\n"
        << "echo \"exit=$?\"\n"
        << "echo \"MODES: $(stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo|isig)' | tr '\\n' ' ')\"\n";
    out.close();
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script.string();
  }

  void Start(const std::string& args = "", const std::string& cwd = "") {
    tmux_ = std::make_unique<tolva::testing::Tmux>(140, 40, cwd.empty() ? home_.str() : cwd);
    tmux_->Line(Script(args));
  }

  bool Shows(const std::string& text) {
    std::string last;
    bool ok = tmux_->WaitForText(text, &last);
    if (!ok) ADD_FAILURE() << "waiting for \"" << text << "\", the screen shows:\n" << last;
    return ok;
  }

  std::unique_ptr<tolva::testing::Tmux> tmux_;
};

}  // namespace tolva::e2e
