/*
 * Turns the command tree into completion scripts for bash, zsh and fish. The tree is first
 * flattened into one node per command, and the builders format those nodes into shell text: case
 * arms for bash, `complete` lines for fish, while zsh wraps the bash script. At completion time
 * the bash and fish scripts walk the typed words again to find the current command path, skip flag
 * values and count the remaining arguments. Session ids are not baked in: the scripts run the
 * program's own JSON listing when an id is wanted.
 */
#include "cli/completion.h"

#include <fmt/format.h>

#include <functional>
#include <set>

#include "cli/help.h"
#include "flow/task_states.h"

namespace tolva::cli {
namespace {

// One entry per command: its path ("tolva remote"), visible sub-commands and flags (own and inherited).
struct Node {
  std::string path;
  const Command* cmd;
  // Inherited flags first, then the command's own. These point into the tree given to Walk, as
  // `cmd` does, so the tree must outlive the nodes.
  std::vector<const Flag*> flags;
};

// Visits parents before children, so the first node is the root; BashCompletion relies on that for
// the words after `help`.
std::vector<Node> Walk(const Command& root) {
  std::vector<Node> nodes;
  std::function<void(const Command&, const std::string&, std::vector<const Flag*>)> visit =
      [&](const Command& c, const std::string& prefix, std::vector<const Flag*> inherited) {
        std::string path = prefix.empty() ? c.name() : prefix + " " + c.name();
        // The node copies `inherited` before the loop adds to it, so a persistent flag declared
        // here is listed once on this command and still reaches its children. `inherited` is
        // passed by value, which keeps one command's flags away from its siblings.
        Node n{path, &c, inherited};
        for (const Flag& f : c.flags) {
          if (f.hidden) continue;
          n.flags.push_back(&f);
          if (f.persistent) inherited.push_back(&f);
        }
        nodes.push_back(n);
        for (const Command& child : c.children) visit(child, path, inherited);
      };
  visit(root, "", {});
  return nodes;
}

// Sub-command names in alphabetical order, as help lists them.
std::string Words(const Node& n) {
  // The set does the sorting, and a name that appears twice is offered once.
  std::set<std::string> names;
  for (const Command& c : n.cmd->children) names.insert(c.name());
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

std::string FlagWords(const Node& n) {
  std::string out = "--help";
  for (const Flag* f : n.flags) out += " --" + f->name;
  return out;
}

// Single-quotes a word for the script. A quote inside closes the string, adds an escaped quote and
// reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Flags that take a value, so the word after them is never a command name.
std::string ValueFlags(const std::vector<Node>& nodes, const char* sep) {
  // Names are pooled over the whole tree, so a flag that takes a value under one command is
  // treated so under every command. `sep` fits the shell: "|" between bash case patterns, a space
  // between fish ones.
  std::set<std::string> names;
  for (const Node& n : nodes) {
    for (const Flag* f : n.flags) {
      if (!FlagType(*f).empty()) names.insert("--" + f->name);
    }
  }
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : sep) + name;
  return out;
}

// The states `remote list --status` accepts, as words a shell can complete.
std::string StatusWords() {
  std::string out;
  for (const auto& status : flow::KnownTaskStatuses()) {
    std::string word = status.Value;
    for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

// Commands whose arguments are session ids ("<session_id>" in their use; "..." after it: several),
// and the flags whose value is one.
bool TakesSessionIDs(const Node& n) { return n.cmd->use.find("<session_id>") != std::string::npos; }
// The longer marker contains the shorter one, so whatever passes here also passes TakesSessionIDs.
bool TakesManySessionIDs(const Node& n) { return n.cmd->use.find("<session_id>...") != std::string::npos; }
// The command's name is checked too, because `--session` of other commands, such as `remote list`,
// does not take an id.
bool SessionIDFlag(const Node& n, const Flag& f) { return f.name == "session" && n.cmd->name() == "pull"; }

// The ids offered come from one listing of the sessions in JSON, one field per line, given up
// after two seconds. Only ids made of letters, digits, ".", "_" and "-" (not starting with "-")
// are taken: the shells expand the words they are given, so nothing else from the service may
// reach them.
constexpr const char* kIDPattern = "[A-Za-z0-9._][A-Za-z0-9._-]*";
constexpr int kListingSeconds = 2;

}  // namespace

std::string BashCompletion(const Command& root) {
  auto nodes = Walk(root);
  std::string paths, cases, id_values, id_args;
  for (const Node& n : nodes) {
    // The root is left out because the script's path starts there. The quotes make the space in
    // "tolva remote" part of one case pattern.
    if (n.cmd != &root) paths += (paths.empty() ? "" : "|") + fmt::format("\"{}\"", n.path);
    cases += fmt::format("    \"{}\") commands=\"{}\"; flags=\"{}\" ;;\n", n.path, Words(n), FlagWords(n));
    for (const Flag* f : n.flags) {
      // Keyed by path and flag together, to match the script's "$path $prev".
      if (SessionIDFlag(n, *f)) id_values += fmt::format("    \"{} --{}\") ids=1 ;;\n", n.path, f->name);
    }
    if (TakesSessionIDs(n)) {
      // A command taking one id gets `((npos == 0))`, so ids stop after the first argument; one
      // taking several gets `((1 || npos == 0))`, which always holds.
      id_args += fmt::format("    \"{}\") (({}npos == 0)) && ids=1 ;;\n", n.path, TakesManySessionIDs(n) ? "1 || " : "");
    }
  }
  std::string values = ValueFlags(nodes, "|");
  // Shell braces are doubled because fmt reads this text. The `sed` line depends on the listing's
  // exact layout: four spaces, the "id" key and a trailing comma. For `tolva remote pull
  // --session` the path grows to "tolva remote pull", and the previous word then selects the arm
  // that sets ids=1.
  return fmt::format(R"SH(# bash completion for {0}
# Load it in the current shell with:   source <({0} completion bash)
# or install it for every new shell:   {0} completion bash > /etc/bash_completion.d/{0}
_{0}_session_ids() {{
  local out listing timer
  out=$(mktemp 2>/dev/null) || return 0
  {0} remote list --session --json >"$out" 2>/dev/null &
  listing=$!
  {{ sleep {8}; kill $listing; }} >/dev/null 2>&1 &
  timer=$!
  wait $listing 2>/dev/null
  kill $timer 2>/dev/null
  sed -n 's/^    "id": "\({9}\)",$/\1/p' "$out"
  rm -f "$out"
}}
_{0}_complete() {{
  local cur="${{COMP_WORDS[COMP_CWORD]}}" prev="${{COMP_WORDS[COMP_CWORD-1]}}"
  local path="{0}" word i skip=0 npos=0 ids=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    word="${{COMP_WORDS[i]}}"
    if ((skip)); then skip=0; continue; fi
    case "$word" in
      {1}) skip=1; continue ;;
      -*) continue ;;
    esac
    case "$path $word" in
      {2}) path="$path $word" ;;
      *) npos=$((npos + 1)) ;;
    esac
  done
  local commands="" flags=""
  case "$path" in
{3}  esac
  case "$prev" in
    --theme) COMPREPLY=($(compgen -W "dark light" -- "$cur")); return 0 ;;
    --status) COMPREPLY=($(compgen -W "{5}" -- "$cur")); return 0 ;;
  esac
  case "$path $prev" in
{6}  esac
  if ((!ids)) && [[ "$cur" != -* ]]; then
    case "$path" in
{7}    esac
  fi
  if ((ids)); then
    COMPREPLY=($(compgen -W "$(_{0}_session_ids)" -- "$cur"))
    return 0
  fi
  if [[ "$path" == "{0} help" ]]; then commands="{4}"; fi
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$flags" -- "$cur"))
  else
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
  fi
  return 0
}}
complete -o default -F _{0}_complete {0}
)SH",
                     root.name(), values, paths, cases, Words(nodes.front()), StatusWords(), id_values, id_args,
                     kListingSeconds, kIDPattern);
}

std::string ZshCompletion(const Command& root) {
  // `bashcompinit` must run before the bash script, whose last line calls the `complete` it
  // defines. The script goes in as an argument, so its braces are not read as placeholders.
  return fmt::format(
      "#compdef {0}\n# zsh completion for {0}\n# Load it with:   source <({0} completion zsh)\n"
      "autoload -U +X compinit && compinit\nautoload -U +X bashcompinit && bashcompinit\n{1}",
      root.name(), BashCompletion(root));
}

std::string FishCompletion(const Command& root) {
  auto nodes = Walk(root);
  std::string known;
  // Each path brings its own leading space, since the template puts the list directly after "$path
  // $w".
  for (const Node& n : nodes) known += " " + Quote(n.path);
  std::string out = fmt::format(R"SH(# fish completion for {0}
# Load it with:   {0} completion fish | source
# The command's path in the words typed so far, then how many words after it are neither flags
# nor their values.
function __{0}_walk
    set -l words (commandline -opc)
    set -l path {0}
    set -l skip 0
    set -l n 0
    for w in $words[2..-1]
        if test $skip -eq 1
            set skip 0
            continue
        end
        switch $w
            case {2}
                set skip 1
                continue
            case '-*'
                continue
        end
        if contains -- "$path $w"{1}
            set path "$path $w"
        else
            set n (math $n + 1)
        end
    end
    echo $path
    echo $n
end
function __{0}_path
    set -l walk (__{0}_walk)
    echo $walk[1]
end
function __{0}_at
    test (__{0}_path) = "$argv[1]"
end
function __{0}_args
    set -l walk (__{0}_walk)
    echo $walk[2]
end
function __{0}_session_ids
    set -l listing {0} remote list --session --json
    if command -q timeout
        set listing timeout {3} $listing
    end
    $listing 2>/dev/null | string replace -rf '^    "id": "({4})",$' '$1'
end
complete -c {0} -f
)SH",
                                root.name(), known, ValueFlags(nodes, " "), kListingSeconds, kIDPattern);
  for (const Node& n : nodes) {
    // The condition reruns the word walk at completion time, so a line applies only while its
    // command is the current one.
    std::string cond = fmt::format("'__{}_at \"{}\"'", root.name(), n.path);
    for (const Command& c : n.cmd->children) {
      out += fmt::format("complete -c {} -n {} -a {} -d {}\n", root.name(), cond, c.name(), Quote(c.short_help));
    }
    out += fmt::format("complete -c {} -n {} -s h -l help -d {}\n", root.name(), cond, Quote("help for " + n.cmd->name()));
    // Quoted so that fish runs the listing when completing, not when the script is loaded.
    std::string ids = Quote(fmt::format("(__{}_session_ids)", root.name()));
    if (TakesSessionIDs(n)) {
      // With a single id, the extra test stops the offers once one argument has been typed.
      std::string first = TakesManySessionIDs(n) ? "" : fmt::format("; and test (__{}_args) -eq 0", root.name());
      out += fmt::format("complete -c {} -n {} -a {}\n", root.name(),
                         Quote(fmt::format("__{}_at \"{}\"{}", root.name(), n.path, first)), ids);
    }
    for (const Flag* f : n.flags) {
      // `-r` tells fish that a value must follow, and `-x` also rules out file names. A boolean
      // flag gets neither, so the next word completes as usual.
      bool takes_value = !FlagType(*f).empty();
      std::string values = f->name == "status" ? " -a " + Quote(StatusWords()) : SessionIDFlag(n, *f) ? " -a " + ids : "";
      // A session id is never a file's name: no files are offered beside the ids.
      const char* value = !takes_value ? "" : SessionIDFlag(n, *f) ? " -x" : " -r";
      out += fmt::format("complete -c {} -n {} -l {}{}{} -d {}\n", root.name(), cond, f->name, value, values,
                         Quote(f->help));
    }
  }
  return out;
}

}  // namespace tolva::cli
