// Replacing the installed executable with the newest release named by the update metadata.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "base/error.h"
#include "flow/http_client.h"

namespace tolva::flow::update {

struct PlatformInfo {
  std::string Url;       // "url": the gzip-compressed tar archive
  std::string Checksum;  // "checksum": SHA-256 of the archive, lower-case hexadecimal
};

struct VersionMetadata {
  std::string Latest;                               // "latest"
  std::map<std::string, PlatformInfo> Platforms;    // "platforms", keyed like "linux_amd64"
};

// "<os>_<arch>" of this build, such as "linux_amd64".
std::string PlatformKey();

// How long fetching the metadata may take before start-up goes on without it.
inline constexpr std::chrono::seconds kMetadataTimeout{3};
// The whole check, from the request to the decision whether to update (reading the metadata
// and comparing the versions included): past it start-up goes on as if the check had failed.
// Longer than the fetch alone, so that a slow server is reported as such.
inline constexpr std::chrono::milliseconds kCheckTimeout{5000};
// The metadata is a few hundred bytes; the archive holds one executable.
inline constexpr size_t kMaxMetadataBytes = size_t{1} << 20;
inline constexpr size_t kMaxArchiveBytes = size_t{256} << 20;
// The whole archive download, however steadily it trickles in.
inline constexpr std::chrono::minutes kDownloadTimeout{5};

// Fetches and decodes the metadata at `url` (YAML, or JSON).
base::Result<VersionMetadata> pullLatestVersionInfo(const std::string& url, HttpClient& client);

// Downloads, verifies and installs one archive over the running executable.
base::Status performUpdate(const PlatformInfo& info, HttpClient& client);

enum class UpdateOutcome { UpToDate, Updated };

// Compares `local_version` with the metadata at `url` and installs a newer release over
// the running executable, printing progress on standard output. An empty `url` means no check.
// The decision is made within `limit` (in a child process, see RunWithin); the download and
// installation that may follow have limits of their own.
base::Result<UpdateOutcome> CheckAndUpdate(const std::string& local_version, const std::string& url,
                                           HttpClient& client, std::chrono::milliseconds limit = kCheckTimeout);

// The start-up check against the configured metadata URL. After a successful update it prints
// the closing line and ends the process with status 0; otherwise it returns.
base::Status SelfUpdate(const std::string& local_version);

}  // namespace tolva::flow::update
