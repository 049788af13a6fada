// The only file that includes CLI11. The command is found first by walking the tree over the
// leading words (so a description such as "help me fix it" never switches commands); CLI11
// then parses the chosen command's flags and arguments.
#include "cli/parse.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>

#include "cli/help.h"

namespace tolva::cli {
namespace {

// The flags the command at the end of `path` accepts: its own and its ancestors' persistent ones.
std::vector<const Flag*> AcceptedFlags(const std::vector<const Command*>& path) {
  std::vector<const Flag*> flags;
  for (size_t i = 0; i < path.size(); ++i) {
    for (const Flag& f : path[i]->flags) {
      if (i + 1 == path.size() || f.persistent) flags.push_back(&f);
    }
  }
  return flags;
}

bool TakesValue(const std::vector<const Flag*>& flags, const std::string& word) {
  if (word.rfind("--", 0) != 0 || word.find('=') != std::string::npos) return false;
  return std::any_of(flags.begin(), flags.end(), [&](const Flag* f) {
    return "--" + f->name == word && !std::holds_alternative<bool*>(f->target);
  });
}

// Descends from the root while the first word that is not a flag names a sub-command, removing
// those words from `rest`.
std::vector<const Command*> FindCommand(const Command& root, std::vector<std::string>& rest) {
  std::vector<const Command*> path{&root};
  for (;;) {
    const Command& cmd = *path.back();
    if (cmd.children.empty()) break;
    auto flags = AcceptedFlags(path);
    size_t i = 0;
    while (i < rest.size() && rest[i] != "--" && rest[i].size() > 1 && rest[i][0] == '-') {
      i += TakesValue(flags, rest[i]) ? 2 : 1;
    }
    if (i >= rest.size() || rest[i] == "--") break;
    auto child = std::find_if(cmd.children.begin(), cmd.children.end(),
                              [&](const Command& c) { return c.name() == rest[i]; });
    if (child == cmd.children.end()) break;
    path.push_back(&*child);
    rest.erase(rest.begin() + static_cast<long>(i));
  }
  return path;
}

}  // namespace

base::Result<Invocation> Parse(const Command& root, const std::vector<std::string>& argv) {
  std::vector<std::string> rest(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  Invocation inv;
  inv.path = FindCommand(root, rest);
  const Command& chosen = *inv.path.back();

  CLI::App app(chosen.short_help, chosen.name());
  app.set_help_flag("-h,--help", "help for " + chosen.name());
  app.allow_extras();
  std::vector<std::pair<const Flag*, CLI::Option*>> options;
  for (const Flag* f : AcceptedFlags(inv.path)) {
    std::string name = "--" + f->name;
    CLI::Option* opt = std::visit(
        [&](auto* target) -> CLI::Option* {
          if constexpr (std::is_same_v<decltype(target), bool*>) {
            return app.add_flag(name, *target, f->help);
          } else {
            return app.add_option(name, *target, f->help);
          }
        },
        f->target);
    options.emplace_back(f, opt);
  }
  bool positional = chosen.args.kind != ArgRule::None && chosen.children.empty();
  if (positional) app.add_option("args", inv.args)->expected(0, -1);

  std::vector<std::string> reversed(rest.rbegin(), rest.rend());  // CLI11 takes arguments in reverse order
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    inv.help = true;
    return inv;
  } catch (const CLI::ArgumentMismatch& e) {
    // "--theme: 1 required TEXT missing"
    std::string what = e.what();
    return base::Fail(fmt::format("flag needs an argument: {}", what.substr(0, what.find(':'))));
  } catch (const CLI::ConversionError& e) {
    // "Could not convert: --parallel = x"
    std::string what = e.what();
    auto colon = what.find(": "), eq = what.find(" = ");
    if (colon != std::string::npos && eq != std::string::npos && eq > colon) {
      return base::Fail(fmt::format("invalid argument \"{}\" for \"{}\" flag: expected a whole number",
                                    what.substr(eq + 3), what.substr(colon + 2, eq - colon - 2)));
    }
    return base::Fail(what);
  } catch (const CLI::ParseError& e) {
    return base::Fail(e.what());
  }

  for (const std::string& extra : app.remaining()) {
    if (extra.size() > 1 && extra[0] == '-' && extra != "--") {
      std::string flag = extra.substr(0, extra.find('='));
      if (flag.rfind("--", 0) == 0) return base::Fail(fmt::format("unknown flag: {}", flag));
      return base::Fail(fmt::format("unknown shorthand flag: '{}' in {}", flag.substr(1, 1), flag));
    }
    if (extra == "--") continue;
    return base::Fail(fmt::format("unknown command \"{}\" for \"{}\"", extra, CommandPath(inv.path)));
  }
  for (const auto& [flag, opt] : options) {
    if (opt->count() > 0) inv.given.insert(flag->name);
  }
  if (chosen.args.kind == ArgRule::Exactly && static_cast<int>(inv.args.size()) != chosen.args.count) {
    return base::Fail(fmt::format("accepts {} arg(s), received {}", chosen.args.count, inv.args.size()));
  }
  return inv;
}

}  // namespace tolva::cli
