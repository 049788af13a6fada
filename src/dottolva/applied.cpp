/*
 * Keeps a copy of each applied patch in the state directory, beside a record of the checkout it
 * went into, so that the latest one for a session can be found again. Both files share a name made
 * of the session id and a UTC stamp, and a lookup lists the directory and compares the stamps as
 * text. ApplyAndKeep stores the pair before it applies the patch and removes it when applying
 * fails. Retiring a pair renames it out of the lookup's reach.
 */
#include "dottolva/applied.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "dottolva/dottolva.h"
#include "dottolva/session_id.h"
#include "fs/atomic_write.h"
#include "fs/git_patch.h"
#include "fs/git_util.h"

namespace tolva::dottolva {

namespace {

// "20261216T191444.123Z": sorts by time, and has nothing a file name could trip on.
constexpr size_t kStampSize = 20;

// 1234 ms after the epoch gives second 1 and remainder 234, so "19700101T000001.234Z". Padding the
// remainder to three digits keeps the length fixed and the text order equal to the time order.
std::string Stamp(std::chrono::system_clock::time_point at) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm {};
  ::gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%S", &tm);
  return fmt::format("{}.{:03}Z", buf, ms % 1000);
}

// Checks the shape, not the calendar: a month of 99 passes. The length is tested first, which
// keeps the indexing in range.
bool IsStamp(std::string_view s) {
  if (s.size() != kStampSize || s[8] != 'T' || s[15] != '.' || s[19] != 'Z') return false;
  for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16, 17, 18}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Expects a stamp that IsStamp accepted. "20261216T191444.123Z" becomes "2026-12-16 19:14:44 UTC";
// the milliseconds are dropped.
std::string Readable(std::string_view stamp) {
  return fmt::format("{}-{}-{} {}:{}:{} UTC", stamp.substr(0, 4), stamp.substr(4, 2), stamp.substr(6, 2),
                     stamp.substr(9, 2), stamp.substr(11, 2), stamp.substr(13, 2));
}

// The file beside a kept patch that names its checkout.
std::string CheckoutFile(std::string_view patch_path) {
  constexpr std::string_view kSuffix = ".patch";
  if (patch_path.ends_with(kSuffix)) patch_path.remove_suffix(kSuffix.size());
  return std::string(patch_path) + ".checkout";
}

base::Result<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // An empty file is no error: inserting nothing sets the fail bit on text, not on in. A file that
  // cannot be opened does set it on in.
  if (!in) return base::Fail(fmt::format("cannot read {}", path));
  return text.str();
}

base::Result<std::string> Dir() {
  std::string dir = AppliedDir();
  if (dir.empty()) return base::Fail("there is no state directory (no home directory was found)");
  return dir;
}

}  // namespace

std::string AppliedDir() { return StateDir().empty() ? "" : StateDir() + "/applied"; }

base::Result<std::string> KeepAppliedPatch(const std::string& session_id, std::string_view patch, std::string_view checkout,
                                           std::chrono::system_clock::time_point now) {
  // The id becomes part of a file name, so it is checked before a path is built from it.
  if (auto st = CheckSessionId(session_id); !st) return std::unexpected(st.error());
  auto dir = Dir();
  if (!dir) return std::unexpected(dir.error());
  // Patches may hold private code: only the user may look into the directory.
  if (::mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(base::ErrnoError("mkdir " + *dir, errno));
  }
  // Two applies within one millisecond get the next free millisecond.
  for (int tries = 0; tries < 1000; ++tries, now += std::chrono::milliseconds(1)) {
    std::string path = fmt::format("{}/{}-{}.patch", *dir, session_id, Stamp(now));
    struct stat st {};
    // Either name being taken moves on to the next millisecond, so a leftover checkout record is
    // not paired with a new patch. lstat also counts a dangling symbolic link as taken.
    if (::lstat(path.c_str(), &st) == 0 || ::lstat(CheckoutFile(path).c_str(), &st) == 0) continue;
    // The checkout first: a patch file found later always has its checkout beside it.
    if (auto written = fs::WriteFileAtomic(CheckoutFile(path), checkout, 0600, fs::WriteMode::CreateNew); !written) {
      return std::unexpected(written.error());
    }
    if (auto written = fs::WriteFileAtomic(path, patch, 0600, fs::WriteMode::CreateNew); !written) {
      // Without its patch the record would be useless and would keep this stamp occupied.
      std::remove(CheckoutFile(path).c_str());
      return std::unexpected(written.error());
    }
    return path;
  }
  return base::Fail("too many patches kept at the same moment in " + *dir);
}

base::Result<std::optional<AppliedPatch>> LatestAppliedPatch(const std::string& session_id) {
  if (auto st = CheckSessionId(session_id); !st) return std::unexpected(st.error());
  auto dir = Dir();
  if (!dir) return std::unexpected(dir.error());
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir->c_str()), ::closedir);
  if (!listing) {
    // No directory yet means that nothing was kept, which is an answer and not an error.
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(base::ErrnoError("open " + *dir, errno));
  }
  std::string prefix = session_id + "-", suffix = ".patch", latest;
  while (dirent* entry = ::readdir(listing.get())) {
    std::string_view name = entry->d_name;
    // The exact length shuts out files of a longer id that starts with the same prefix, and
    // retired ones ending in ".patch.reverted". For the id "s1" it is 3 + 20 + 6 = 29 characters.
    if (name.size() != prefix.size() + kStampSize + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
      continue;
    std::string_view stamp = name.substr(prefix.size(), kStampSize);
    // Fixed-width stamps compare as text in time order. The assignment copies the characters,
    // because the next readdir may overwrite the entry that stamp points into.
    if (IsStamp(stamp) && stamp > latest) latest = stamp;
  }
  if (latest.empty()) return std::nullopt;
  AppliedPatch found{*dir + "/" + prefix + latest + suffix, Readable(latest), "", ""};
  auto patch = ReadWhole(found.path);
  if (!patch) return std::unexpected(patch.error());
  found.patch = std::move(*patch);
  struct stat st {};
  // A patch without a checkout record is still returned, with checkout left empty; a record that
  // exists but cannot be read is an error.
  if (::lstat(CheckoutFile(found.path).c_str(), &st) == 0) {
    auto checkout = ReadWhole(CheckoutFile(found.path));
    if (!checkout) return std::unexpected(checkout.error());
    found.checkout = std::move(*checkout);
  }
  return found;
}

base::Status RetireAppliedPatch(const std::string& path) {
  // The added ending hides the patch from LatestAppliedPatch, so the next older patch of the
  // session becomes the latest.
  std::string retired = path + ".reverted";
  if (std::rename(path.c_str(), retired.c_str()) != 0) {
    return std::unexpected(base::ErrnoError("rename " + path, errno));
  }
  // A record without its patch is never read again; the name only keeps the pair together.
  std::rename(CheckoutFile(path).c_str(), (CheckoutFile(path) + ".reverted").c_str());
  return {};
}

void ForgetAppliedPatch(const std::string& path) {
  std::remove(path.c_str());
  std::remove(CheckoutFile(path).c_str());
}

KeptApply ApplyAndKeep(const std::string& session_id, const std::string& dir, const std::string& patch,
                       fs::ProcessRunner* runner, const base::Context& ctx) {
  KeptApply result;
  // The top level is resolved once, so the checkout written into the record is the same one the
  // patch is applied in.
  auto top = fs::TopLevel(runner ? *runner : fs::RealRunner(), ctx, dir, &result.output.Stderr);
  if (!top) {
    result.output.Err = top.error();
    result.kept = std::unexpected(top.error());
    return result;
  }
  auto kept = KeepAppliedPatch(session_id, patch, *top);
  // Failing to keep the patch does not stop the apply; the caller learns of it from kept,
  // separately from the output.
  if (!kept) result.kept = std::unexpected(kept.error());
  result.output = fs::ApplyPatchInTopLevel(ctx, *top, patch, runner);
  // A patch that did not apply must not turn up later as the latest applied one.
  if (kept && !result.output.ok()) ForgetAppliedPatch(*kept);
  return result;
}

}  // namespace tolva::dottolva
