/*
 * Builds help text from the command tree. RenderHelp takes the path from the root to one command
 * and appends section after section, leaving out those with nothing to show. Flags turn into rows
 * through FlagRow, and FlagTable sorts and aligns them, once for the command's own flags and once
 * for the inherited ones.
 */
#include "cli/help.h"

#include <fmt/format.h>

#include <algorithm>

namespace tolva::cli {

std::string CommandPath(const std::vector<const Command*>& path) {
  std::string out;
  for (const Command* c : path) out += (out.empty() ? "" : " ") + c->name();
  return out;
}

std::string FlagType(const Flag& f) {
  if (std::holds_alternative<std::string*>(f.target)) return "string";
  if (std::holds_alternative<int*>(f.target)) return "int";
  return "";
}

// Reads the variable the flag writes to, so this is the default only until something changes that
// variable. An empty string, a zero and a boolean count as having no default to show.
std::string FlagDefault(const Flag& f) {
  if (auto* s = std::get_if<std::string*>(&f.target)) return (*s)->empty() ? "" : fmt::format("\"{}\"", **s);
  if (auto* i = std::get_if<int*>(&f.target)) return **i == 0 ? "" : std::to_string(**i);
  return "";
}

namespace {

struct Row {
  std::string left;
  std::string help;
};

// Sorting starts at the "--", so "-h, --help" is filed under "help" despite its short form. Each
// `left` must contain "--", or substr would throw.
std::string FlagTable(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.left.substr(a.left.find("--")) < b.left.substr(b.left.find("--"));
  });
  size_t width = 0;
  for (const Row& r : rows) width = std::max(width, r.left.size());
  std::string out;
  for (const Row& r : rows) out += fmt::format("  {:<{}}   {}\n", r.left, width, r.help);
  return out;
}

Row FlagRow(const Flag& f) {
  std::string type = FlagType(f);
  // The four spaces stand where "-h, " does in the help row, so the long names line up.
  std::string left = "    --" + f.name + (type.empty() ? "" : " " + type);
  std::string def = FlagDefault(f);
  return Row{left, def.empty() ? f.help : fmt::format("{} (default {})", f.help, def)};
}

}  // namespace

std::string RenderHelp(const std::vector<const Command*>& path) {
  // `path` must hold at least one command, as back() on an empty vector is undefined.
  const Command& cmd = *path.back();
  std::string name = CommandPath(path);
  // Keeps the leading space, so the arguments can follow the command path directly in the usage
  // line.
  std::string usage_args = cmd.use.find(' ') == std::string::npos ? "" : cmd.use.substr(cmd.use.find(' '));
  std::string out = cmd.short_help + "\n\nUsage:\n";
  if (cmd.run) out += fmt::format("  {}{} [flags]\n", name, usage_args);
  if (!cmd.children.empty()) out += fmt::format("  {} [command]\n", name);
  if (!cmd.example.empty()) out += "\nExamples:\n" + cmd.example + "\n";

  if (!cmd.children.empty()) {
    std::vector<const Command*> subs;
    for (const Command& c : cmd.children) subs.push_back(&c);
    std::sort(subs.begin(), subs.end(), [](auto* a, auto* b) { return a->name() < b->name(); });
    size_t width = 0;
    for (auto* c : subs) width = std::max(width, c->name().size());
    out += "\nAvailable Commands:\n";
    for (auto* c : subs) out += fmt::format("  {:<{}}  {}\n", c->name(), width, c->short_help);
  }

  // The help flag is not part of `cmd.flags`, so its row is added by hand.
  std::vector<Row> own{{"-h, --help", "help for " + cmd.name()}};
  for (const Flag& f : cmd.flags) {
    if (!f.hidden) own.push_back(FlagRow(f));
  }
  out += "\nFlags:\n" + FlagTable(std::move(own));

  std::vector<Row> inherited;
  // Stops before the last command, whose persistent flags are already listed among its own.
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    for (const Flag& f : path[i]->flags) {
      if (f.persistent && !f.hidden) inherited.push_back(FlagRow(f));
    }
  }
  if (!inherited.empty()) out += "\nGlobal Flags:\n" + FlagTable(std::move(inherited));

  if (!cmd.children.empty()) {
    out += fmt::format("\nUse \"{} [command] --help\" for more information about a command.\n", name);
  }
  return out;
}

}  // namespace tolva::cli
