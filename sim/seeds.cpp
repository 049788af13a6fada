/*
 * Holds the starting data as two constant tables, one of repositories with their files and
 * commits, one of the sources an account sees. A source refers to its repository by owner and
 * name, so a rename must be made in both tables. Each table is built on the first call and then
 * shared by reference.
 */
#include "sim/seeds.h"

namespace tolva::sim {

const std::vector<SeedRepo>& SeedRepos() {
  // SeedSessions edits some of these files by path and relies on hello-world having a later commit
  // to hello.sh, so that its session based on HEAD~1 conflicts. Values are positional: hello-world
  // needs its empty branch list so that the next list lands in `history`.
  static const std::vector<SeedRepo> repos = {
      {"acme", "widgets", "main", false,
       {{"README.md", "# widgets\n\nSmall widgets for terminal programs.\n\n## Build\n\n    make\n"},
        {"Makefile", "all:\n\tcc -o widgets src/main.c\n"},
        {"src/main.c",
         "#include <stdio.h>\n\nint main(void) {\n  printf(\"widgets\\n\");\n  return 0;\n}\n"},
        {".gitignore", "widgets\n*.o\n"}},
       {{"feature/spinner", "Add a spinner widget",
         {{"src/spinner.c", "/* A spinner that turns once per tick. */\nconst char *frames = \"|/-\\\\\";\n"}}}}},
      {"acme", "legacy-api", "develop", true,
       {{"README.md", "# legacy-api\n\nThe old HTTP API, kept alive for existing customers.\n"},
        {"app.py", "def handler(request):\n    return {\"status\": \"ok\"}\n"},
        {"requirements.txt", "flask==2.2.5\n"}},
       {{"main", "Release 1.4", {{"CHANGELOG.md", "# Changelog\n\n## 1.4\n\n- Stable release.\n"}}},
        {"release/1.x", "Backport fixes", {{"CHANGELOG.md", "# Changelog\n\n## 1.3.2\n\n- Backports.\n"}}}}},
      {"octo-org", "hello-world", "main", false,
       {{"README.md", "# hello-world\n\nA first repository.\n"},
        {"hello.sh", "#!/bin/sh\necho \"Hello, world\"\n"}},
       {},
       {{"main", "Greet more warmly", {{"hello.sh", "#!/bin/sh\necho \"Hello, world, and welcome\"\n"}}}}},
      {"acme", "old-tool", "master", false,
       {{"README.md", "# old-tool\n\nNo longer maintained.\n"}},
       {}},
  };
  return repos;
}

const std::vector<SeedSource>& SeedSources() {
  // The inactive source still has a repository above, while the GitLab one has none and is marked
  // as not GitHub.
  static const std::vector<SeedSource> sources = {
      {"github/acme/widgets", "SOURCE_STATUS_ACTIVE", true, "acme", "widgets"},
      {"github/acme/legacy-api", "SOURCE_STATUS_ACTIVE", true, "acme", "legacy-api"},
      {"github/octo-org/hello-world", "SOURCE_STATUS_ACTIVE", true, "octo-org", "hello-world"},
      {"github/acme/old-tool", "SOURCE_STATUS_INACTIVE", true, "acme", "old-tool"},
      {"gitlab/acme/mirror", "SOURCE_STATUS_ACTIVE", false, "acme", "mirror"},
  };
  return sources;
}

}  // namespace tolva::sim
