/*
 * Compares the local version with the one in the release metadata and, when the release is newer,
 * downloads its archive, checks it and installs it. SelfUpdate calls CheckAndUpdate, which has
 * Decide run in a child process; Decide fetches and parses the metadata there. Only a string
 * crosses back, written by EncodeDecision and read by DecodeDecision, so anything else the child
 * changes in memory is lost to the parent. performUpdate then works in the calling process, under
 * its own deadline. Errors are returned upwards, and only SelfUpdate ends the process.
 */
#include "flow/update/selfupdate.h"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "base/log.h"
#include "base/settings.h"
#include "flow/request.h"
#include "flow/update/install.h"
#include "flow/update/semver.h"
#include "flow/update/within.h"
#include "flow/yaml_tree.h"
#include "styling/ansi.h"

namespace tolva::flow::update {

namespace {

constexpr std::string_view kMetadataType = "update.VersionMetadata";

// A code outside the table gives an empty text, which StatusLine relies on to fall back to the
// bare number.
const char* StatusText(int code) {
  switch (code) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// The release host's version text reaches the terminal without escape sequences.
std::string ForTerminal(std::string text) {
  // Redirected or piped output keeps the text byte for byte; only a terminal gets the stripped
  // form.
  return ::isatty(STDOUT_FILENO) == 1 ? styling::StripTerminalControls(text) : text;
}

// 404 gives "404 Not Found"; 418, which has no text here, gives "418".
std::string StatusLine(int code) {
  std::string text = StatusText(code);
  return text.empty() ? std::to_string(code) : fmt::format("{} {}", code, text);
}

// Only a root that is not an object is an error. Unknown keys and values of the wrong type are
// skipped, which leaves the field empty. A missing "latest" therefore shows up later:
// CompareVersions ranks the empty text below a valid local version, and CheckAndUpdate reports a
// failed version check.
base::Status FromJSONTree(nlohmann::json& tree, VersionMetadata& out) {
  if (!tree.is_object()) return base::Fail("release metadata is not an object");
  for (auto& [key, value] : tree.items()) {
    if (key == "latest" && value.is_string()) out.Latest = value.get<std::string>();
    if (key == "platforms" && value.is_object()) {
      for (auto& [platform, info] : value.items()) {
        // An entry that is not an object is still recorded, with both fields empty, so Decide
        // finds the platform. Its empty checksum can never equal a digest, so performUpdate
        // installs nothing from it.
        PlatformInfo p;
        if (info.is_object()) {
          if (info.contains("url") && info["url"].is_string()) p.Url = info["url"].get<std::string>();
          if (info.contains("checksum") && info["checksum"].is_string()) p.Checksum = info["checksum"].get<std::string>();
        }
        out.Platforms[platform] = p;
      }
    }
  }
  return {};
}

base::Status FromYAMLText(std::string_view text, VersionMetadata& out) {
  // The text has to pass this check before yaml-cpp gets to build a tree from it.
  if (auto st = CheckPlainYAML(text); !st) return st;
  // yaml-cpp reports bad syntax and failed conversions by throwing; the catch below turns both
  // into a Status. A platform key that is itself a list or mapping makes as<std::string>() throw
  // too, which refuses the whole document and not just that entry.
  try {
    YAML::Node root = YAML::Load(std::string(text));
    if (!root.IsMap()) return base::Fail("release metadata is not a mapping");
    if (auto latest = root["latest"]; latest && latest.IsScalar()) out.Latest = latest.as<std::string>();
    if (auto platforms = root["platforms"]; platforms && platforms.IsMap()) {
      for (const auto& entry : platforms) {
        PlatformInfo p;
        if (entry.second.IsMap()) {
          if (auto url = entry.second["url"]; url && url.IsScalar()) p.Url = url.as<std::string>();
          if (auto sum = entry.second["checksum"]; sum && sum.IsScalar()) p.Checksum = sum.as<std::string>();
        }
        out.Platforms[entry.first.as<std::string>()] = p;
      }
    }
    return {};
  } catch (const YAML::Exception& e) {
    return base::Fail(e.what());
  }
}

// What the check found out: how our version compares with the latest, and where to get it.
struct Decision {
  int order = 0;  // CompareVersions(local, latest)
  std::string latest;
  std::optional<PlatformInfo> platform;  // the entry for PlatformKey()
};

// The decision crosses from the child process as length-prefixed fields after a tag: 'E' and
// the error's text, or 'D', the order and the fields of the decision ('P' when there is an entry).
void PutField(std::string& out, std::string_view field) {
  // The length counts bytes, so a field may itself contain ':' or a tag letter without confusing
  // the reader: "v1.2.0" becomes "6:v1.2.0".
  out += fmt::format("{}:", field.size());
  out += field;
}

// Takes one field off the front of `in`. On failure it returns false and leaves both `in` and
// `field` as they were.
bool TakeField(std::string_view& in, std::string& field) {
  auto colon = in.find(':');
  // Twenty digits are enough for the largest 64-bit size, so a longer prefix cannot be a length.
  if (colon == std::string_view::npos || colon == 0 || colon > 20) return false;
  size_t size = 0;
  // The digits must reach right up to the colon, so "1x:" is refused. The size is compared with
  // the bytes left after the colon, since adding a huge size to the offset could wrap around and
  // pass.
  if (auto [end, ec] = std::from_chars(in.data(), in.data() + colon, size);
      ec != std::errc() || end != in.data() + colon || size > in.size() - colon - 1) {
    return false;
  }
  field.assign(in.substr(colon + 1, size));
  in.remove_prefix(colon + 1 + size);
  return true;
}

// A failed decision is encoded as an answer as well, so the child still exits with status 0 and
// the parent can show the real message. An order of -1 with latest "v1.2.0" and no entry gives
// "D2:-16:v1.2.0"; an entry appends "P" and its two fields.
std::string EncodeDecision(const base::Result<Decision>& decision) {
  std::string out;
  if (!decision) {
    out = "E";
    PutField(out, decision.error().message());
    return out;
  }
  out = "D";
  PutField(out, std::to_string(decision->order));
  PutField(out, decision->latest);
  if (decision->platform) {
    out += "P";
    PutField(out, decision->platform->Url);
    PutField(out, decision->platform->Checksum);
  }
  return out;
}

// Accepts just the forms EncodeDecision writes: a field cut short, an unknown tag or bytes left
// over at the end give the same "no readable answer" error.
base::Result<Decision> DecodeDecision(std::string_view in) {
  auto garbled = [] { return base::Fail("the update check gave no readable answer"); };
  if (in.empty()) return garbled();
  char tag = in.front();
  in.remove_prefix(1);
  std::string field;
  if (tag == 'E') {
    if (!TakeField(in, field) || !in.empty()) return garbled();
    // Only the message survives the crossing; the error is built anew from its text.
    return base::Fail(field);
  }
  Decision d;
  if (tag != 'D' || !TakeField(in, field)) return garbled();
  // from_chars reads a leading minus, so "-1" becomes -1; the whole field must be used up.
  if (auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), d.order);
      ec != std::errc() || end != field.data() + field.size()) {
    return garbled();
  }
  if (!TakeField(in, d.latest)) return garbled();
  // Nothing left here means the metadata has no entry for this platform, which is a valid
  // decision.
  if (!in.empty()) {
    PlatformInfo p;
    if (in.front() != 'P') return garbled();
    in.remove_prefix(1);
    if (!TakeField(in, p.Url) || !TakeField(in, p.Checksum) || !in.empty()) return garbled();
    d.platform = std::move(p);
  }
  return d;
}

// A missing platform entry is not an error at this point, because it matters only if an update
// turns out to be needed. CheckAndUpdate decides that from the sign of `order`: negative means the
// local version is older.
base::Result<Decision> Decide(const std::string& local_version, const std::string& url, HttpClient& client) {
  auto meta = pullLatestVersionInfo(url, client);
  if (!meta) return std::unexpected(meta.error());
  Decision d{.order = CompareVersions(local_version, meta->Latest), .latest = meta->Latest};
  if (auto it = meta->Platforms.find(PlatformKey()); it != meta->Platforms.end()) d.platform = it->second;
  return d;
}

// Hostile metadata may keep a parser busy for ever; the child it runs in cannot.
base::Result<Decision> DecideWithin(std::chrono::milliseconds limit, const std::string& local_version,
                                    const std::string& url, HttpClient& client) {
  // Two layers of failure meet here. `answer` is an error when the child timed out or crashed; an
  // error that Decide itself returned arrives inside the answer and comes out of DecodeDecision.
  auto answer = RunWithin(limit, "the update check",
                          [&] { return EncodeDecision(Decide(local_version, url, client)); });
  if (!answer) return std::unexpected(answer.error());
  return DecodeDecision(*answer);
}

}  // namespace

// Fixed at compile time, and it has to match a key of the metadata's "platforms" exactly. A 64-bit
// ARM build for macOS gives "darwin_arm64"; a system not listed gives "unknown" for its half.
std::string PlatformKey() {
#if defined(__linux__)
  const char* os = "linux";
#elif defined(__APPLE__)
  const char* os = "darwin";
#else
  const char* os = "unknown";
#endif
#if defined(__x86_64__)
  const char* arch = "amd64";
#elif defined(__aarch64__)
  const char* arch = "arm64";
#else
  const char* arch = "unknown";
#endif
  return fmt::format("{}_{}", os, arch);
}

base::Result<VersionMetadata> pullLatestVersionInfo(const std::string& url, HttpClient& client) {
  // A hung release server must not hold up every command.
  auto ctx = base::Context::WithTimeout(base::Context(), kMetadataTimeout);
  base::log::Debug("get", "type", kMetadataType, "url", url, "requestData", base::log::RawJSON{"{}"});
  auto body = detail::RoundTrip(
      ctx, client, HttpRequest{.URL = url, .FollowRedirects = true, .MaxBodyBytes = kMaxMetadataBytes}, "get",
      kMetadataType);
  if (!body) return std::unexpected(body.error());
  VersionMetadata out;
  // One callback per format, both filling the same `out`. If decoding fails halfway, the partly
  // filled `out` is dropped and only the error is returned.
  auto st = detail::DecodeBody(
      *body, kMetadataType, [&](nlohmann::json& tree) { return FromJSONTree(tree, out); },
      [&](std::string_view text) { return FromYAMLText(text, out); });
  if (!st) return std::unexpected(st.error());
  return out;
}

// The archive stays in memory until its checksum has matched and the executable has been
// extracted. ReplaceExecutable comes last, so a failure in any earlier step leaves the installed
// file untouched.
base::Status performUpdate(const PlatformInfo& info, HttpClient& client) {
  // Without a deadline a stalled release host would hold up the command the user typed.
  auto ctx = base::Context::WithTimeout(base::Context(), kDownloadTimeout);
  auto resp = client.Do(ctx, HttpRequest{.URL = info.Url, .FollowRedirects = true, .MaxBodyBytes = kMaxArchiveBytes});
  if (!resp) return std::unexpected(base::Error::Wrap("failed to download update", resp.error()));
  // The client follows redirects itself, so anything but 200 at this point is a failure, other
  // success codes such as 204 included.
  if (resp->StatusCode != 200) {
    return base::Fail(fmt::format("failed to download update, server returned status: {}", StatusLine(resp->StatusCode)));
  }
  // A response can have a good status and still break off in the body. Without this test a broken
  // connection would be reported as a checksum mismatch.
  if (resp->ReadError) return std::unexpected(base::Error::Wrap("failed to read response body", *resp->ReadError));

  std::string actual = Sha256Hex(resp->Body);
  // A plain string comparison against lower-case digits: a checksum in upper case or with a stray
  // space is refused.
  if (actual != info.Checksum) {
    return base::Fail(fmt::format("failed to pass the checksum check, expected: {}, actual: {}", info.Checksum, actual));
  }
  auto binary = ExtractFromTarGz(resp->Body, "tolva");
  if (!binary) return std::unexpected(binary.error());
  auto exe_path = ExecutablePath();
  if (!exe_path) return std::unexpected(base::Error::Wrap("failed to get the path of the executable", exe_path.error()));
  if (auto st = ReplaceExecutable(*exe_path, *binary); !st) {
    return std::unexpected(base::Error::Wrap("failed to apply update", st.error()));
  }
  return {};
}

base::Result<UpdateOutcome> CheckAndUpdate(const std::string& local_version, const std::string& url,
                                           HttpClient& client, std::chrono::milliseconds limit) {
  // Returns before any child process is started.
  if (url.empty()) return UpdateOutcome::UpToDate;
  auto decision = DecideWithin(limit, local_version, url, client);
  if (!decision) return std::unexpected(decision.error());

  const std::string& latest = decision->latest;
  // Zero also covers the case where neither version is valid, since CompareVersions treats two
  // invalid ones as equal.
  if (decision->order == 0) return UpdateOutcome::UpToDate;
  // Reached when the local version is ahead, such as v1.3.0 against a remote v1.2.0, and also when
  // the local one is valid and the remote one is not.
  if (decision->order > 0) {
    return base::Fail(
        fmt::format("version check failed, please report the bug (remote: {}, local: {})\n", latest, local_version));
  }
  fmt::print("{}", ForTerminal(fmt::format("Found new version {}, updating ({} -> {})...\n", latest, local_version,
                                          latest)));
  // The download that follows may take minutes, and buffered output would hide the message until
  // it ends.
  std::fflush(stdout);
  if (!decision->platform) {
    return base::Fail(fmt::format("couldn't find corresponding version for {}\n", PlatformKey()));
  }
  if (auto st = performUpdate(*decision->platform, client); !st) return std::unexpected(st.error());
  fmt::print("{}", ForTerminal(fmt::format("Self-update finished, please rerun the command to use the new version {}\n",
                                          latest)));
  std::fflush(stdout);
  return UpdateOutcome::Updated;
}

base::Status SelfUpdate(const std::string& local_version) {
  const std::string& url = base::GetSettings().UpdateUrl;
  // Saves creating a client when no update URL is configured.
  if (url.empty()) return {};
  auto client = NewPlainClient();
  auto outcome = CheckAndUpdate(local_version, url, *client);
  if (!outcome) return std::unexpected(outcome.error());
  // The process is still running the old code, so it stops here and the user reruns the command.
  // std::exit does not unwind the stack, so locals such as `client` are not destroyed.
  if (*outcome == UpdateOutcome::Updated) std::exit(0);
  return {};
}

}  // namespace tolva::flow::update
