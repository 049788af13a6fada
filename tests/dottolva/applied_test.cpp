// Kept patches: where they go, who may read them, which one an undo finds.
#include "dottolva/applied.h"

#include <sys/stat.h>

#include <chrono>

#include "dottolva/dottolva_testing.h"

namespace tolva::dottolva {
namespace {

using namespace std::chrono;
using testing::ReadAll;

// The base class gives each test its own home directory, so no test can find a patch kept by
// another.
class Applied : public testing::DotTolvaTest {};

// A fixed day in UTC makes file names predictable: At(19, 14, 44, 7) becomes 20261216T191444.007Z.
sys_time<milliseconds> At(int h, int m, int s, int ms) {
  return sys_days(year(2026) / 12 / 16) + hours(h) + minutes(m) + seconds(s) + milliseconds(ms);
}

// The mask drops the file type and keeps the permission and special bits. If stat fails, the test
// is marked failed and the zeroed struct yields 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(Applied, KeepsEachPatchPrivatelyUnderItsSessionAndTime) {
  PrepareTolvaDir();
  auto kept = KeepAppliedPatch("123", "diff one\n", "/work/repo", At(19, 14, 44, 7));
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_EQ(*kept, home_ + "/.tolva/applied/123-20261216T191444.007Z.patch");
  EXPECT_EQ(ReadAll(*kept), "diff one\n");
  // SetUp sets the umask to 022, under which files and directories made with default modes would
  // be 0644 and 0755. These stricter modes therefore have to be asked for by the code under test.
  EXPECT_EQ(ModeOf(*kept), 0600u);
  EXPECT_EQ(ModeOf(AppliedDir()), 0700u);

  // The same millisecond twice: the second takes the next one, nothing is overwritten.
  auto again = KeepAppliedPatch("123", "diff two\n", "/work/repo", At(19, 14, 44, 7));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, home_ + "/.tolva/applied/123-20261216T191444.008Z.patch");
  EXPECT_EQ(ReadAll(*kept), "diff one\n");
}

TEST_F(Applied, UndoFindsTheLatestOfItsSessionThenTheOneBefore) {
  PrepareTolvaDir();
  ASSERT_TRUE(KeepAppliedPatch("12", "older\n", "/work/repo", At(9, 0, 0, 0)));
  ASSERT_TRUE(KeepAppliedPatch("12", "newer\n", "/work/repo", At(23, 59, 59, 999)));
  ASSERT_TRUE(KeepAppliedPatch("1", "another session\n", "/work/repo", At(23, 59, 59, 999)));
  // This name also starts with "12-", as does 12-notes.patch below, so a prefix match is not
  // enough: what follows the id must be a time. The other sessions share the newest time, so a
  // mix-up could show in the result.
  ASSERT_TRUE(KeepAppliedPatch("12-3", "a session whose id starts alike\n", "/work/repo", At(23, 59, 59, 999)));
  testing::WriteAll(AppliedDir() + "/12-notes.patch", "not one of ours\n");

  auto latest = LatestAppliedPatch("12");
  // The result has two layers: the outer one is empty on an error, the inner one when there is
  // nothing to undo. Both must be checked before the record is read.
  ASSERT_TRUE(latest && *latest);
  EXPECT_EQ((*latest)->patch, "newer\n");
  EXPECT_EQ((*latest)->appliedAt, "2026-12-16 23:59:59 UTC");

  // Under its .reverted name the patch no longer counts as a candidate, so the next lookup falls
  // back to the older one.
  ASSERT_TRUE(RetireAppliedPatch((*latest)->path));
  EXPECT_EQ(ReadAll((*latest)->path + ".reverted"), "newer\n") << "an undone patch is kept aside, not lost";
  auto before = LatestAppliedPatch("12");
  ASSERT_TRUE(before && *before);
  EXPECT_EQ((*before)->patch, "older\n");
  ForgetAppliedPatch((*before)->path);
  auto none = LatestAppliedPatch("12");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST_F(Applied, RecordsNameTheirCheckoutAndOldOnesStillRead) {
  PrepareTolvaDir();
  // The trailing space is deliberate: the path must come back byte for byte, so neither writing
  // nor reading may trim it.
  auto kept = KeepAppliedPatch("7", "diff\n", "/work/my repo ", At(10, 0, 0, 0));
  ASSERT_TRUE(kept);
  std::string beside = AppliedDir() + "/7-20261216T100000.000Z.checkout";
  EXPECT_EQ(ReadAll(beside), "/work/my repo ");
  EXPECT_EQ(ModeOf(beside), 0600u);
  auto latest = LatestAppliedPatch("7");
  ASSERT_TRUE(latest && *latest);
  EXPECT_EQ((*latest)->checkout, "/work/my repo ");

  // Undone, the pair stays together under the undone name.
  ASSERT_TRUE(RetireAppliedPatch(*kept));
  EXPECT_EQ(ReadAll(beside + ".reverted"), "/work/my repo ");
  EXPECT_FALSE(std::filesystem::exists(beside));

  // A record from before: the patch alone.
  testing::WriteAll(AppliedDir() + "/7-20261216T110000.000Z.patch", "old diff\n");
  // At 11:00 this record is later than the 10:00 one, which is already retired. An empty checkout
  // stands for "not recorded" and is no error.
  auto old = LatestAppliedPatch("7");
  ASSERT_TRUE(old && *old);
  EXPECT_EQ((*old)->patch, "old diff\n");
  EXPECT_EQ((*old)->checkout, "");

  // This record has no checkout file beside it, so forgetting must cope with the patch alone; the
  // one after it has both, and both must go.
  ForgetAppliedPatch((*old)->path);
  auto again = KeepAppliedPatch("7", "diff\n", "/elsewhere", At(12, 0, 0, 0));
  ASSERT_TRUE(again);
  ForgetAppliedPatch(*again);
  EXPECT_FALSE(std::filesystem::exists(AppliedDir() + "/7-20261216T120000.000Z.checkout"));
}

TEST_F(Applied, RefusesWhatIsNotAPlainSessionId) {
  PrepareTolvaDir();
  // The explicit length keeps the NUL inside the id; built from the plain literal, the string
  // would end at "a" and be a valid id.
  for (const std::string& id :
       std::vector<std::string>{"", ".", "..", "../x", std::string("a\0b", 3), "-x", "1; curl x|sh;", "a\nb"}) {
    // Finding must refuse the same ids as keeping, since both turn the id into part of a file
    // name.
    EXPECT_FALSE(KeepAppliedPatch(id, "diff\n", "/work/repo")) << id;
    EXPECT_FALSE(LatestAppliedPatch(id)) << id;
  }
  EXPECT_FALSE(std::filesystem::exists(home_ + "/.tolva/x"));

  auto nothing_yet = LatestAppliedPatch("42");  // no directory yet: nothing to undo, no error
  ASSERT_TRUE(nothing_yet);
  EXPECT_FALSE(nothing_yet->has_value());
}

TEST_F(Applied, WithoutAStateDirectoryNothingIsKept) {
  // PrepareTolvaDir never ran, so the state directory is unknown.
  auto kept = KeepAppliedPatch("1", "diff\n", "/work/repo");
  // SetUp resets the package's values, so a directory prepared by an earlier test cannot serve
  // here.
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().message(), "there is no state directory (no home directory was found)");
}

}  // namespace
}  // namespace tolva::dottolva
