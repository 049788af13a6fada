// The viewer reads real patches as git does: for each patch under patches/ (git diff and git
// log -p output with renames, binary files, mode changes, carriage returns, deleted lines of
// dashes, names with spaces and CJK names) the files it lists and their added and deleted lines
// are those of `git apply --numstat`. TOLVA_PATCH_CORPUS names a folder of more patches to
// check the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/process.h"
#include "tui/viewer/diff_parse.h"
#include "tui/viewer/names.h"

namespace tolva::tui {
namespace {

namespace stdfs = std::filesystem;

// "added<TAB>deleted<TAB>path", "-" for both counts of a binary file, one entry a file.
std::vector<std::string> GitNumstat(const stdfs::path& patch) {
  // Outside any repository: inside one (a build folder of a checkout), git apply leaves out every
  // path outside the folder it runs in, and would count nothing.
  testing::ProcessOptions outside;
  outside.cwd = stdfs::temp_directory_path().string();
  outside.env = {{"GIT_CEILING_DIRECTORIES", outside.cwd}};
  testing::ProcessResult r = testing::RunProcess({"git", "apply", "--numstat", "-z", stdfs::absolute(patch).string()}, outside);
  EXPECT_EQ(r.status, 0) << patch << ": " << r.err;
  std::vector<std::string> out;
  std::stringstream records(r.out);
  for (std::string record; std::getline(records, record, '\0');) out.push_back(record);
  return out;
}

std::vector<std::string> ViewerNumstat(const stdfs::path& patch) {
  std::ifstream in(patch, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  for (const DiffFile& f : ParseUnifiedDiff(text).Files) {
    std::string path = NewPath(f) == "/dev/null" ? OldPath(f) : NewPath(f);
    LineCounts n = CountLines(f);
    out.push_back(f.Binary ? "-\t-\t" + path : std::to_string(n.added) + "\t" + std::to_string(n.deleted) + "\t" + path);
  }
  return out;
}

std::vector<stdfs::path> Patches(const stdfs::path& dir) {
  std::vector<stdfs::path> out;
  for (const auto& entry : stdfs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".patch") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void ExpectSameAsGit(const stdfs::path& dir) {
  std::vector<stdfs::path> patches = Patches(dir);
  ASSERT_FALSE(patches.empty()) << dir;
  for (const stdfs::path& patch : patches) {
    std::vector<std::string> git = GitNumstat(patch), viewer = ViewerNumstat(patch);
    EXPECT_EQ(viewer, git) << patch;
  }
}

TEST(DiffNumstat, FilesAndCountsAreGitsOnRealPatches) { ExpectSameAsGit(TOLVA_VIEWER_PATCHES); }

TEST(DiffNumstat, FilesAndCountsAreGitsOnTheGivenCorpus) {
  const char* corpus = std::getenv("TOLVA_PATCH_CORPUS");
  if (!corpus || !*corpus) GTEST_SKIP() << "TOLVA_PATCH_CORPUS names no folder of patches";
  ExpectSameAsGit(corpus);
}

}  // namespace
}  // namespace tolva::tui
