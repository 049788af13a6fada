// The `help` and `completion` commands.
#include <fmt/format.h>

#include "cli/actions.h"
#include "cli/completion.h"
#include "cli/help.h"

namespace tolva::cli {

// The actions hold a pointer to `root` and read the tree when they run, so they also see commands
// added after this call. Moving `root` elsewhere afterwards would leave them pointing at the old
// object.
void AddHelpAndCompletion(Command& root) {
  const Command* top = &root;
  root.children.push_back(Command{
      .use = "help [command]",
      .short_help = "Help about any command",
      .run =
          [top](const Args& args) -> base::Status {
            // Starts at the root, so `help` without words shows the top-level help, while `help
            // remote list` descends to root, remote, list.
            std::vector<const Command*> path{top};
            for (const std::string& word : args) {
              const Command* next = nullptr;
              for (const Command& c : path.back()->children) {
                if (c.name() == word) next = &c;
              }
              if (next == nullptr) {
                // CommandPath covers just the words matched so far, so the hint points to the
                // deepest command that exists.
                return base::Fail(fmt::format("unknown help topic \"{}\": see \"{} --help\" for the commands",
                                              word, CommandPath(path)));
              }
              path.push_back(next);
            }
            fmt::print("{}", RenderHelp(path));
            return {};
          },
  });

  Command completion{
      .use = "completion",
      .short_help = "Generate the autocompletion script for the specified shell",
  };
  struct Shell {
    const char* name;
    std::string (*script)(const Command&);
  };
  // `shell` is captured by value because the loop variable is gone by the time the action runs.
  for (Shell shell : {Shell{"bash", BashCompletion}, Shell{"fish", FishCompletion}, Shell{"zsh", ZshCompletion}}) {
    completion.children.push_back(Command{
        .use = shell.name,
        .short_help = fmt::format("Generate the autocompletion script for {}", shell.name),
        .run =
            [top, shell](const Args&) -> base::Status {
              fmt::print("{}", shell.script(*top));
              return {};
            },
    });
  }
  root.children.push_back(std::move(completion));
}

}  // namespace tolva::cli
