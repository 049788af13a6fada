/*
 * Turns a git remote URL into owner and name. The code host's base address is first reduced to
 * host, port and path prefix; the URL is then read by its scheme, or as host:path when it has no
 * "://". Each accepted form compares its authority with the base and hands the remaining path to
 * one shared owner/name check, and a failure at any step gives nullopt.
 */
#include "fs/remote_url.h"

#include <algorithm>
#include <cctype>

namespace tolva::fs {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct Base {
  std::string host;    // lower case, without port
  std::string hostport;  // lower case, as written
  std::string prefix;  // path below the host, without surrounding slashes
};

std::optional<Base> ParseBase(std::string_view base) {
  size_t scheme = base.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  std::string_view rest = base.substr(scheme + 3);
  size_t slash = rest.find('/');
  Base b;
  // With a rest of "Host:8443/code/" this gives hostport "host:8443", host "host" and prefix
  // "code". Without a slash, npos makes substr take the whole rest.
  b.hostport = Lower(rest.substr(0, slash));
  b.host = b.hostport.substr(0, b.hostport.find(':'));
  if (slash != std::string_view::npos) {
    std::string_view p = rest.substr(slash);
    while (!p.empty() && p.front() == '/') p.remove_prefix(1);
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
    b.prefix = std::string(p);
  }
  if (b.host.empty()) return std::nullopt;
  return b;
}

// "owner/name" with an optional ".git" and slashes around it.
std::optional<RepoIdentity> OwnerAndName(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Removed after the trailing slashes, so "owner/name.git/" still gives "name", and before the
  // split, so "owner/.git" becomes "owner/" and is refused for its empty name.
  if (path.ends_with(".git")) path.remove_suffix(4);
  size_t slash = path.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 >= path.size()) return std::nullopt;
  std::string_view owner = path.substr(0, slash), name = path.substr(slash + 1);
  if (name.find('/') != std::string_view::npos) return std::nullopt;
  auto bad = [](std::string_view part) {
    return part == "." || part == ".." ||
           std::any_of(part.begin(), part.end(), [](char c) { return c == '?' || c == '#' || std::isspace(static_cast<unsigned char>(c)); });
  };
  if (bad(owner) || bad(name)) return std::nullopt;
  return RepoIdentity{std::string(owner), std::string(name)};
}

// Splits "[user@]host[:port]" and checks the host.
bool HostMatches(std::string_view authority, const Base& base, bool allow_port) {
  // Searching from the right drops the user info whole even when it contains an '@' itself.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string a = Lower(authority);
  if (a == base.hostport || a == base.host) return true;
  if (!allow_port) return false;
  size_t colon = a.find(':');
  return colon != std::string::npos && a.substr(0, colon) == base.host;
}

}  // namespace

std::optional<RepoIdentity> ParseRemoteURL(std::string_view url, std::string_view code_host_base) {
  auto base = ParseBase(code_host_base);
  if (!base) return std::nullopt;
  while (!url.empty() && std::isspace(static_cast<unsigned char>(url.front()))) url.remove_prefix(1);
  while (!url.empty() && std::isspace(static_cast<unsigned char>(url.back()))) url.remove_suffix(1);

  std::string scheme;
  if (size_t sep = url.find("://"); sep != std::string_view::npos) {
    scheme = Lower(url.substr(0, sep));
    std::string_view rest = url.substr(sep + 3);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view authority = rest.substr(0, slash), path = rest.substr(slash);
    if (scheme == "https" || scheme == "http") {
      if (!HostMatches(authority, *base, false)) return std::nullopt;
      while (!path.empty() && path.front() == '/') path.remove_prefix(1);
      if (!base->prefix.empty()) {
        // The added slash makes the prefix match whole path segments: "code" does not accept
        // "codex/owner/name". Unlike the host, the prefix is compared with regard to case.
        if (!path.starts_with(base->prefix + "/")) return std::nullopt;
        path.remove_prefix(base->prefix.size() + 1);
      }
      return OwnerAndName(path);
    }
    if (scheme == "ssh" || scheme == "git+ssh") {
      // An SSH port has nothing to do with the port of the web address, so any port is accepted
      // here, and the base's path prefix is not looked for.
      if (!HostMatches(authority, *base, true)) return std::nullopt;
      return OwnerAndName(path);
    }
    return std::nullopt;
  }

  // The scp-like form: [user@]host:path, where the part before the colon holds no slash.
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view authority = url.substr(0, colon);
  // Refuses local paths such as "./a:b", whose colon comes after a slash.
  if (authority.empty() || authority.find('/') != std::string_view::npos) return std::nullopt;
  if (!HostMatches(authority, *base, false)) return std::nullopt;
  return OwnerAndName(url.substr(colon + 1));
}

}  // namespace tolva::fs
