#include "fs/remote_url.h"

#include <gtest/gtest.h>

namespace fs = tolva::fs;

TEST(ParseRemoteURL, CodeHostForms) {
  const char* gh = "https://github.com/";
  struct Case {
    const char* url;
    const char* base;
    std::optional<fs::RepoIdentity> want;
  } cases[] = {
      {"https://github.com/acme/tools", gh, fs::RepoIdentity{"acme", "tools"}},
      {"https://github.com/acme/tools.git", gh, fs::RepoIdentity{"acme", "tools"}},
      {"https://github.com/acme/tools/", gh, fs::RepoIdentity{"acme", "tools"}},
      {"http://github.com/acme/tools.git", gh, fs::RepoIdentity{"acme", "tools"}},
      {"https://x-access-token:abc@github.com/acme/tools.git", gh, fs::RepoIdentity{"acme", "tools"}},
      {"HTTPS://GitHub.com/Acme/Tools", gh, fs::RepoIdentity{"Acme", "Tools"}},
      {"git@github.com:acme/tools.git", gh, fs::RepoIdentity{"acme", "tools"}},
      {"github.com:acme/tools", gh, fs::RepoIdentity{"acme", "tools"}},
      {"ssh://git@github.com/acme/tools.git", gh, fs::RepoIdentity{"acme", "tools"}},
      {"ssh://git@github.com:22/acme/tools.git", gh, fs::RepoIdentity{"acme", "tools"}},
      {"  https://github.com/acme/tools.git\n", gh, fs::RepoIdentity{"acme", "tools"}},
      {"https://github.com/acme/my.dotted.repo.git", gh, fs::RepoIdentity{"acme", "my.dotted.repo"}},
      // Not the code host, or not owner/name.
      {"https://gitlab.com/acme/tools.git", gh, std::nullopt},
      {"https://github.com.evil.example/acme/tools", gh, std::nullopt},
      {"https://evil.example/github.com/acme/tools", gh, std::nullopt},
      {"git@gitlab.com:acme/tools.git", gh, std::nullopt},
      {"https://github.com/acme", gh, std::nullopt},
      {"https://github.com/acme/tools/tree/main", gh, std::nullopt},
      {"https://github.com//tools", gh, std::nullopt},
      {"/srv/git/acme/tools.git", gh, std::nullopt},
      {"file:///srv/git/acme/tools.git", gh, std::nullopt},
      {"../tools", gh, std::nullopt},
      {"", gh, std::nullopt},
      // A code host with a port and a path prefix, as a local service serves it.
      {"http://127.0.0.1:8765/git/acme/tools.git", "http://127.0.0.1:8765/git/", fs::RepoIdentity{"acme", "tools"}},
      {"https://127.0.0.1:8765/git/acme/tools", "http://127.0.0.1:8765/git/", fs::RepoIdentity{"acme", "tools"}},
      {"http://127.0.0.1:8765/acme/tools.git", "http://127.0.0.1:8765/git/", std::nullopt},
      {"http://127.0.0.1:9999/git/acme/tools.git", "http://127.0.0.1:8765/git/", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = fs::ParseRemoteURL(c.url, c.base);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.url;
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.url;
    }
  }
}
