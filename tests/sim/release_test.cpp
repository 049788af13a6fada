// The release server: YAML metadata and a gzip+tar archive whose checksum matches.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <fstream>

#include "sim/crypto.h"
#include "test_support.h"

namespace tolva::sim::testing {
namespace {

// The entries of a gzip+tar archive: name to content.
std::map<std::string, std::string> Untar(const std::string& bytes) {
  // Entries are collected until the first header that does not read as ARCHIVE_OK, which includes
  // the normal end of the archive. Data that cannot be opened gives an empty map.
  std::map<std::string, std::string> out;
  struct archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  // libarchive reads straight from this buffer, so `bytes` must stay alive until
  // archive_read_free.
  if (archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK) {
    archive_read_free(a);
    return out;
  }
  struct archive_entry* e;
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    // The buffer is sized from the entry's header before the data is read into it.
    std::string content(static_cast<size_t>(archive_entry_size(e)), '\0');
    archive_read_data(a, content.data(), content.size());
    // The name is copied into the map, as libarchive reuses the entry for the next header. A
    // repeated name keeps the last content.
    out[archive_entry_pathname(e)] = content;
  }
  archive_read_free(a);
  return out;
}

// Cuts the base off and keeps the leading slash. With a five-digit port the base has 22
// characters, so the path starts at index 22. The URL must begin with the base, or the result is
// meaningless.
std::string PathOf(const std::string& url, const SimProcess& sim) { return url.substr(sim.BaseUrl().size()); }

TEST(SimRelease, PublishesTheConfiguredRelease) {
  TempDir dir;
  std::string binary = dir.path() + "/tolva-new";
  std::ofstream(binary) << "#!/bin/sh\necho new\n";
  SimProcess sim({"--no-seed-sessions", "--release-version", "v9.8.7", "--release-platform", "linux_amd64",
                  "--release-platform", "darwin_arm64", "--release-binary", binary});
  auto meta = sim.Get("/tolva-cli/latest/metadata.yaml");
  ASSERT_EQ(meta.status, 200);
  EXPECT_TRUE(meta.Json().is_null());  // YAML, not JSON
  YAML::Node doc = YAML::Load(meta.body);
  EXPECT_EQ(doc["latest"].as<std::string>(), "v9.8.7");
  ASSERT_TRUE(doc["platforms"]["darwin_arm64"]);
  auto entry = doc["platforms"]["linux_amd64"];
  std::string url = entry["url"].as<std::string>(), checksum = entry["checksum"].as<std::string>();
  ASSERT_TRUE(url.starts_with(sim.BaseUrl()));
  auto archive = sim.Get(PathOf(url, sim));
  ASSERT_EQ(archive.status, 200);
  // The checksum covers the compressed bytes as served, so it is taken before unpacking.
  EXPECT_EQ(Sha256Hex(archive.body), checksum);
  auto files = Untar(archive.body);
  ASSERT_EQ(files.size(), 1u);
  // The entry has its own fixed name, although the source file is called tolva-new.
  EXPECT_EQ(files["tolva"], "#!/bin/sh\necho new\n");
  // First a platform that was not configured, then a configured platform under another version:
  // both parts of the path have to match.
  EXPECT_EQ(sim.Get("/tolva-cli/v9.8.7/tolva_v9.8.7_windows_amd64.tar.gz").status, 404);
  EXPECT_EQ(sim.Get("/tolva-cli/v1.0.0/tolva_v1.0.0_linux_amd64.tar.gz").status, 404);
}

TEST(SimRelease, BrokenReleasesForSelfUpdateTests) {
  SimProcess sim({"--no-seed-sessions", "--release-version", "v2.0.0", "--release-bad-checksum", "--release-entry",
                  "bin/tolva"});
  YAML::Node doc = YAML::Load(sim.Get("/tolva-cli/latest/metadata.yaml").body);
  auto entry = doc["platforms"]["linux_amd64"];
  auto archive = sim.Get(PathOf(entry["url"].as<std::string>(), sim));
  EXPECT_NE(Sha256Hex(archive.body), entry["checksum"].as<std::string>());
  // The archive still unpacks, so the checksum is the only thing wrong with its bytes.
  EXPECT_EQ(Untar(archive.body).count("bin/tolva"), 1u);

  // The admin API replaces the release at run time.
  auto res = sim.Post("/_sim/release", R"({"version":"v2.1.0","badChecksum":false,"entryName":"tolva","binary":"x"})");
  ASSERT_EQ(res.status, 200) << res.body;
  // The metadata is loaded again because `entry` still belongs to the document of the earlier
  // release.
  doc = YAML::Load(sim.Get("/tolva-cli/latest/metadata.yaml").body);
  EXPECT_EQ(doc["latest"].as<std::string>(), "v2.1.0");
  archive = sim.Get(PathOf(doc["platforms"]["linux_amd64"]["url"].as<std::string>(), sim));
  EXPECT_EQ(Sha256Hex(archive.body), doc["platforms"]["linux_amd64"]["checksum"].as<std::string>());
  EXPECT_EQ(Untar(archive.body)["tolva"], "x");
  // The version becomes part of the download path, so one with path separators has to be refused.
  EXPECT_EQ(sim.Post("/_sim/release", R"({"version":"../../etc"})").status, 400);
}

}  // namespace
}  // namespace tolva::sim::testing
