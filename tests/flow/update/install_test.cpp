#include "flow/update/install.h"

#include "testing/temp_dir.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace tolva::flow::update;

namespace {

std::string TarGz(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  struct archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open(
      a, &out, nullptr,
      [](struct archive*, void* data, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(data)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& [name, content] : entries) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0755);
    archive_write_header(a, e);
    archive_write_data(a, content.data(), content.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}



}  // namespace

TEST(Install, Sha256OfKnownInputs) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Install, ExtractsOnlyTheTopLevelEntry) {
  // A name too long for the classic header travels in an extended header first.
  std::string long_dir(150, 'd');
  std::string archive = TarGz({{"README", "x"}, {long_dir + "/tolva", "deep"}, {"bin/tolva", "nested"},
                               {"tolva", "the binary"}});
  auto got = ExtractFromTarGz(archive, "tolva");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(*got, "the binary");

  auto nested_only = ExtractFromTarGz(TarGz({{"bin/tolva", "nested"}}), "tolva");
  ASSERT_FALSE(nested_only.has_value());
  EXPECT_EQ(nested_only.error().message(), "binary file 'tolva' not found in the archive");

  auto not_gzip = ExtractFromTarGz("plain text", "tolva");
  ASSERT_FALSE(not_gzip.has_value());
  EXPECT_EQ(not_gzip.error().message().rfind("failed to create gzip reader: ", 0), 0u);

  std::string truncated = archive.substr(0, 24);  // the gzip header and hardly anything else
  auto cut = ExtractFromTarGz(truncated, "tolva");
  EXPECT_FALSE(cut.has_value());
}

// The names the update writes under, other than the executable itself.
std::vector<std::string> Leftovers(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.starts_with(".tolva.new-") || name.starts_with(".tolva.old-")) out.push_back(name);
  }
  return out;
}

TEST(Install, ReplaceLeavesOnlyTheNewExecutable) {
  tolva::testing::ScratchDir dir;
  auto exe = dir.path() / "tolva";
  std::ofstream(exe) << "old";
  fs::permissions(exe, fs::perms::owner_read | fs::perms::owner_write);
  // Files under the old fixed names (an earlier version's leftovers, or a link someone planted
  // to have another file overwritten) are neither written through nor in the way.
  std::ofstream(dir.path() / "victim") << "precious";
  fs::create_symlink(dir.path() / "victim", dir.path() / ".tolva.new");
  std::ofstream(dir.path() / ".tolva.old") << "stale";

  ASSERT_TRUE(ReplaceExecutable(exe.string(), "#!/bin/sh\necho new\n").has_value());
  EXPECT_EQ(tolva::testing::ReadFile(exe), "#!/bin/sh\necho new\n");
  struct stat st{};
  ASSERT_EQ(::stat(exe.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(tolva::testing::ReadFile(dir.path() / "victim"), "precious");
  EXPECT_EQ(tolva::testing::ReadFile(dir.path() / ".tolva.old"), "stale");
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

// Two updates at once each write their own file; whichever lands last, the executable is whole.
TEST(Install, ConcurrentReplacementsNeverMixTheirFiles) {
  tolva::testing::ScratchDir dir;
  auto exe = dir.path() / "tolva";
  std::ofstream(exe) << "old";
  std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  std::thread other([&] { EXPECT_TRUE(ReplaceExecutable(exe.string(), a).has_value()); });
  EXPECT_TRUE(ReplaceExecutable(exe.string(), b).has_value());
  other.join();
  std::string got = tolva::testing::ReadFile(exe);
  EXPECT_TRUE(got == a || got == b) << "a mixed or cut executable of " << got.size() << " bytes";
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST(Install, FailedReplaceKeepsTheInstalledExecutable) {
  tolva::testing::ScratchDir dir;
  auto exe = dir.path() / "tolva";
  std::ofstream(exe) << "old";
  // A file size limit makes the write of the new file fail, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto st = ReplaceExecutable(exe.string(), std::string(4096, 'x'));
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(st.error().message().find("/.tolva.new-"), std::string::npos) << st.error().message();
  EXPECT_EQ(tolva::testing::ReadFile(exe), "old");
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

// A checksum only proves the archive is the one published, not that it is sane.
TEST(Install, InflationIsCapped) {
  std::string archive = TarGz({{"tolva", std::string(1 << 20, '\0')}});  // 1 MiB of zeros packs small
  ASSERT_LT(archive.size(), 65536u);
  auto capped = ExtractFromTarGz(archive, "tolva", 256 << 10);
  ASSERT_FALSE(capped.has_value());
  EXPECT_NE(capped.error().message().find("inflates to more than"), std::string::npos) << capped.error().message();
  auto fits = ExtractFromTarGz(archive, "tolva", 4 << 20);
  ASSERT_TRUE(fits.has_value()) << fits.error().message();
  EXPECT_EQ(fits->size(), size_t{1} << 20);
}
