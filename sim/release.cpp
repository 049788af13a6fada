/*
 * Publishes one release of the command-line client: YAML metadata with a URL and checksum per
 * platform, and the archive those URLs lead to. The archive is built in memory on first need and
 * cached, and the same bytes serve each listed platform. Metadata and Archive both read that cache
 * under the mutex, so checksum and download agree unless badChecksum is set or Configure runs in
 * between. Configure swaps in new settings and drops the cache.
 */
#include "sim/release.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "sim/context.h"
#include "sim/crypto.h"
#include "sim/http.h"

namespace tolva::sim {

namespace {

// The download route's pattern takes this name apart again, so change both together.
std::string ArchiveName(const std::string& version, const std::string& platform) {
  return "tolva_" + version + "_" + platform + ".tar.gz";
}

// Allows the same characters as the download route's pattern, so an accepted version or platform
// can be requested back. The match covers the whole string, which rules out empty names and
// slashes.
bool SafeName(const std::string& s) {
  static const std::regex re(R"([A-Za-z0-9._+-]{1,64})");
  return std::regex_match(s, re);
}

}  // namespace

base::Result<std::string> MakeTarGz(const std::string& name, const std::string& content) {
  struct archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  std::string out;
  // The library passes &out back as `data` and reads the return value as the number of bytes
  // consumed.
  auto writer = [](struct archive*, void* data, const void* buf, size_t n) -> la_ssize_t {
    static_cast<std::string*>(data)->append(static_cast<const char*>(buf), n);
    return static_cast<la_ssize_t>(n);
  };
  if (archive_write_open(a, &out, nullptr, writer, nullptr) != ARCHIVE_OK) {
    std::string err = archive_error_string(a) ? archive_error_string(a) : "unknown error";
    archive_write_free(a);
    return base::Fail("cannot create the archive: " + err);
  }
  struct archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, name.c_str());
  // The tar header stores the size ahead of the data, so it must be set before the header is
  // written and equal the bytes that follow.
  archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0755);
  // A constant time keeps the entry's header independent of when the archive is built.
  archive_entry_set_mtime(e, 1767225600, 0);
  bool ok = archive_write_header(a, e) == ARCHIVE_OK &&
            archive_write_data(a, content.data(), content.size()) == static_cast<la_ssize_t>(content.size());
  archive_entry_free(e);
  // Close comes first in the expression so that it runs even after a failed write. It also flushes
  // the remaining compressed bytes, so `out` is complete only from here on.
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  // The message belongs to the archive handle and must be copied before the handle is freed.
  std::string err = archive_error_string(a) ? archive_error_string(a) : "unknown error";
  archive_write_free(a);
  if (!ok) return base::Fail("cannot write the archive: " + err);
  return out;
}

ReleaseServer::ReleaseServer(ReleaseOptions options) : options_(std::move(options)) {}

// The caller must hold mu_. Content comes from the admin override, else the file at binaryPath,
// else a small shell script; an empty override or an empty file falls through to the next choice.
// A failure is not cached, so the next call tries again.
base::Result<std::string> ReleaseServer::BuildArchiveLocked() {
  if (archive_) return *archive_;
  std::string content = binaryOverride_;
  if (content.empty() && !options_.binaryPath.empty()) {
    std::ifstream in(options_.binaryPath, std::ios::binary);
    if (!in) return base::Fail("cannot read the release binary " + options_.binaryPath);
    std::stringstream ss;
    ss << in.rdbuf();
    content = ss.str();
  }
  if (content.empty()) content = "#!/bin/sh\necho \"tolva " + options_.version + " (released by tolva-sim)\"\n";
  auto a = MakeTarGz(options_.entryName, content);
  if (!a) return a;
  archive_ = *a;
  return *archive_;
}

std::string ReleaseServer::Metadata(const std::string& baseUrl) {
  std::lock_guard lock(mu_);
  auto archive = BuildArchiveLocked();
  // If the build fails the document is still produced, with 64 zeros filling the length of a
  // SHA-256 in hex.
  std::string checksum = archive ? Sha256Hex(*archive) : std::string(64, '0');
  // A well-formed hash of other text, so a client fails at comparing the checksum, not at parsing
  // it.
  if (options_.badChecksum) checksum = Sha256Hex("not the archive");
  std::string yaml = "# Release metadata of the Tolva command-line client.\nlatest: " + options_.version + "\nplatforms:\n";
  for (const auto& p : options_.platforms) {
    yaml += "  " + p + ":\n";
    yaml += "    url: " + baseUrl + "/tolva-cli/" + options_.version + "/" + ArchiveName(options_.version, p) + "\n";
    yaml += "    checksum: " + checksum + "\n";
  }
  return yaml;
}

// An unknown version, an unlisted platform and a failed build all give nullopt, which the route
// answers with 404.
std::optional<std::string> ReleaseServer::Archive(const std::string& version, const std::string& platform) {
  std::lock_guard lock(mu_);
  if (version != options_.version) return std::nullopt;
  bool known = false;
  for (const auto& p : options_.platforms) known = known || p == platform;
  if (!known) return std::nullopt;
  auto a = BuildArchiveLocked();
  if (!a) return std::nullopt;
  return *a;
}

base::Status ReleaseServer::Configure(const nlohmann::json& j) {
  if (!j.is_object()) return base::Fail("expected a JSON object");
  std::lock_guard lock(mu_);
  // Changes go to copies and are stored only after each check has passed, so a rejected request
  // leaves the published release as it was.
  ReleaseOptions next = options_;
  std::string binary = binaryOverride_;
  try {
    if (j.contains("version")) next.version = j["version"].get<std::string>();
    if (j.contains("platforms")) next.platforms = j["platforms"].get<std::vector<std::string>>();
    if (j.contains("entryName")) next.entryName = j["entryName"].get<std::string>();
    if (j.contains("badChecksum")) next.badChecksum = j["badChecksum"].get<bool>();
    if (j.contains("binary")) binary = j["binary"].get<std::string>();
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(std::string("bad release field: ") + e.what());
  }
  if (!SafeName(next.version)) return base::Fail("version must be 1 to 64 of A-Z a-z 0-9 . _ + -");
  for (const auto& p : next.platforms)
    if (!SafeName(p)) return base::Fail("platform keys must be 1 to 64 of A-Z a-z 0-9 . _ + -");
  if (next.entryName.empty()) return base::Fail("entryName must not be empty");
  options_ = std::move(next);
  binaryOverride_ = std::move(binary);
  // Needed even when no binary was sent: the cached archive contains the entry name, and the
  // fallback script prints the version.
  archive_.reset();
  return {};
}

nlohmann::json ReleaseServer::Describe() {
  std::lock_guard lock(mu_);
  return {{"version", options_.version},
          {"platforms", options_.platforms},
          {"entryName", options_.entryName},
          {"badChecksum", options_.badChecksum}};
}

void RegisterReleaseRoutes(Router& router, SimContext& sim) {
  router.Get("/tolva-cli/latest/metadata.yaml", [&sim](const HttpRequest&) {
    HttpResponse r = HttpResponse::Text(200, sim.release->Metadata(sim.BaseUrl()));
    r.contentType = "application/yaml";
    return r;
  });
  router.Get(R"(/tolva-cli/([A-Za-z0-9._+-]+)/tolva_([A-Za-z0-9._+-]+)\.tar\.gz)", [&sim](const HttpRequest& req) {
    // The version may itself contain underscores only through the platform part, so split at
    // the known version prefix.
    const std::string& version = req.matches.at(1);
    std::string rest = req.matches.at(2);
    if (!rest.starts_with(version + "_")) return HttpResponse::Text(404, "No such release.\n");
    // For /tolva-cli/1.2.0/tolva_1.2.0_linux_amd64.tar.gz, `rest` is "1.2.0_linux_amd64" and
    // dropping 5 + 1 characters leaves "linux_amd64". The prefix check above keeps substr in
    // range.
    auto a = sim.release->Archive(version, rest.substr(version.size() + 1));
    if (!a) return HttpResponse::Text(404, "No such release.\n");
    HttpResponse r = HttpResponse::Text(200, std::move(*a));
    r.contentType = "application/gzip";
    return r;
  });
}

}  // namespace tolva::sim
