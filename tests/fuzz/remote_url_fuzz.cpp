// git remote URLs, read against three code-host addresses. A URL that names a repository must
// give an owner and a name that are single path parts, and that repository's own HTTPS and
// SSH addresses must name the same one again.
#include <fmt/format.h>

#include "fs/remote_url.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_target.h"

namespace {

using tolva::fs::ParseRemoteURL;
using tolva::fs::RepoIdentity;
using tolva::fuzz::Quote;

struct Host {
  const char* base;   // the code host's web address
  const char* https;  // its repositories' HTTPS prefix
  const char* scp;    // its scp-like SSH prefix
};

constexpr Host kHosts[] = {
    {"https://github.com/", "https://github.com/", "git@github.com:"},
    {"http://127.0.0.1:8765/", "http://127.0.0.1:8765/", "git@127.0.0.1:"},
    {"https://git.example.com/mirror/", "https://git.example.com/mirror/", nullptr},
};

bool SinglePart(const std::string& s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
         s.find_first_of("?# \t\n\r\v\f") == std::string::npos;
}

}  // namespace

TOLVA_FUZZ_TARGET(remote_url) {
  tolva::fuzz::FuzzInput in(data, size);
  const Host& host = kHosts[in.TakeByte() % std::size(kHosts)];
  std::string_view url = in.Rest();
  auto id = ParseRemoteURL(url, host.base);
  if (!id) return 0;
  std::string what = fmt::format("{} at {}: {}/{}", Quote(url), host.base, Quote(id->Owner), Quote(id->Name));
  FUZZ_CHECK_MSG(SinglePart(id->Owner) && SinglePart(id->Name), what);
  std::string https = fmt::format("{}{}/{}.git", host.https, id->Owner, id->Name);
  FUZZ_CHECK_MSG(ParseRemoteURL(https, host.base) == id, what + " but " + https + " differs");
  if (host.scp) {
    std::string scp = fmt::format("{}{}/{}.git", host.scp, id->Owner, id->Name);
    FUZZ_CHECK_MSG(ParseRemoteURL(scp, host.base) == id, what + " but " + scp + " differs");
  }
  return 0;
}
