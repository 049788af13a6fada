// The release metadata: whatever the update URL answers is read the way the start-up check
// reads it (JSON, else YAML), and the version it names is compared with ours.
#include <fmt/format.h>

#include "flow/update/selfupdate.h"
#include "flow/update/semver.h"
#include "fuzz/fuzz_target.h"

namespace {

using namespace tolva;

constexpr const char* kMetadataUrl = "http://127.0.0.1:9/tolva-cli/latest/metadata.yaml";

// Answers the metadata URL with the fuzz input and nothing else, so no archive is ever fetched.
class MetadataServer final : public flow::HttpClient {
 public:
  explicit MetadataServer(std::string_view body) : body_(body) {}

  base::Result<flow::HttpResponse> Do(const base::Context&, flow::HttpRequest request) override {
    if (request.URL != kMetadataUrl) return flow::HttpResponse{.StatusCode = 404, .Body = "not here"};
    return flow::HttpResponse{.StatusCode = 200, .Body = std::string(body_)};
  }

 private:
  std::string_view body_;
};

}  // namespace

TOLVA_FUZZ_TARGET(release_metadata) {
  MetadataServer server(fuzz::AsText(data, size));
  auto meta = flow::update::pullLatestVersionInfo(kMetadataUrl, server);
  if (!meta) return 0;
  int newer = flow::update::CompareVersions("v0.1.0", meta->Latest);
  int older = flow::update::CompareVersions(meta->Latest, "v0.1.0");
  FUZZ_CHECK_MSG((newer < 0) == (older > 0) && (newer == 0) == (older == 0),
                 fmt::format("comparing with {} is not symmetric", fuzz::Quote(meta->Latest)));
  (void)meta->Platforms.find(flow::update::PlatformKey());
  return 0;
}
