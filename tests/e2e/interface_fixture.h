// The full-screen interface run for real in a private tmux server, against the local service.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "e2e_fixture.h"
#include "examples/tmux.h"

namespace tolva::e2e {

// A terminal size, for the tests run at several.
struct TermSize {
  int width, height;
};

// "80x24": the name of a test's run at that size.
inline std::string SizeName(const ::testing::TestParamInfo<TermSize>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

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

  void StartAt(TermSize size, const std::string& args = "", const std::string& cwd = "") {
    tmux_ = std::make_unique<tolva::testing::Tmux>(size.width, size.height, cwd.empty() ? home_.str() : cwd);
    tmux_->Line(Script(args));
  }

  void Start(const std::string& args = "", const std::string& cwd = "") { StartAt({140, 40}, args, cwd); }

  bool Shows(const std::string& text) {
    std::string last;
    bool ok = tmux_->WaitForText(text, &last);
    if (!ok) ADD_FAILURE() << "waiting for \"" << text << "\", the screen shows:\n" << last;
    return ok;
  }

  // From the session table: the selected session's options, "pull", then "show diff", until
  // the viewer shows.
  bool OpenTheViewer() {
    tmux_->Keys({"Enter"});
    if (!Shows("task:pull")) return false;
    tmux_->Keys({"Enter"});
    if (!Shows("show diff")) return false;
    tmux_->Keys({"Enter"});
    return Shows("Remote Changes");
  }

  std::unique_ptr<tolva::testing::Tmux> tmux_;
};

}  // namespace tolva::e2e
