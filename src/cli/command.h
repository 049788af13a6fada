// The command tree as plain data: every command, its texts, flags and action. The parser,
// the help text and the completion scripts all read this one description.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"

namespace tolva::cli {

struct Flag {
  std::string name;  // without the leading "--"
  std::string help;
  std::variant<bool*, std::string*, int*> target;
  bool persistent = false;  // accepted by every command below the one that declares it
  bool hidden = false;      // accepted but never listed in help or completion
};

// How many positional arguments a command accepts.
struct ArgRule {
  enum Kind { Any, Exactly, None } kind = Any;
  int count = 0;
};

using Action = std::function<base::Status(const std::vector<std::string>& args)>;

struct Command {
  std::string use;  // first word is the command's name; the rest describes its arguments
  std::string short_help;
  std::string example;
  ArgRule args;
  std::vector<Flag> flags;
  std::vector<Command> children;
  Action run;          // empty: the command only groups others and shows its help
  // Reads the background facts about the machine and working directory, so start-up must set
  // their refresher going before the action runs. Other commands skip its processes.
  bool uses_local_context = false;

  std::string name() const { return use.substr(0, use.find(' ')); }
};

// The flag values every command reads. Commands that share a flag name share a field,
// like `--repo` of `new` and `remote new`.
struct Options {
  std::string theme = "dark";
  bool themeGiven = false;  // --theme appeared on the command line
  bool hybrid = false;
  bool future = false;
  bool no_launch_browser = false;
  std::string repo;
  int parallel = 1;
  bool list_repo = false;
  bool list_session = false;
  std::string new_session;
  std::string pull_session;
  bool apply = false;
  bool check = false;      // `--check` of `remote pull` and `teleport`
  bool three_way = false;  // `--3way` of `remote pull` and `teleport`
  bool revert = false;
  bool json = false;  // `--json` of `remote list`, `remote wait`, `new` and `remote new`
  bool wait = false;  // `--wait` of `new` and `remote new`
  std::string timeout;  // `--timeout` of `remote wait`, `new` and `remote new`
  bool notify = false;
  std::string list_status;  // `--status` of `remote list`: states separated by commas
  int list_limit = 0;       // `--limit` of `remote list`; 0: one page
};

Options& GetOptions();

}  // namespace tolva::cli
