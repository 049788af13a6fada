// Release tags compared by precedence. Three tags per input, one per line: comparing must be
// an order (reflexive, antisymmetric, transitive), or the update check could find a "newer"
// release forever, and "v1" must equal "v1.0.0".
#include <fmt/format.h>

#include <algorithm>

#include "flow/update/semver.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_target.h"

namespace {

using tolva::flow::update::CompareVersions;
using tolva::flow::update::IsValidVersion;
using tolva::fuzz::Quote;

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

TOLVA_FUZZ_TARGET(semver) {
  tolva::fuzz::FuzzInput in(data, size);
  std::string_view a = in.TakeUntil('\n'), b = in.TakeUntil('\n'), c = in.TakeUntil('\n');
  auto show = [](auto... v) {
    std::string out;
    ((out += Quote(v) + " "), ...);
    return out;
  };

  FUZZ_CHECK_MSG(CompareVersions(a, a) == 0, show(a));
  int ab = Sign(CompareVersions(a, b)), bc = Sign(CompareVersions(b, c)), ac = Sign(CompareVersions(a, c));
  FUZZ_CHECK_MSG(ab == -Sign(CompareVersions(b, a)), show(a, b));
  if (ab == bc) FUZZ_CHECK_MSG(ac == ab, show(a, b, c));
  if (ab == 0) FUZZ_CHECK_MSG(ac == bc, show(a, b, c));

  // A missing minor or patch number is zero.
  if (IsValidVersion(a) && a.find_first_of("-+") == std::string_view::npos &&
      std::count(a.begin(), a.end(), '.') < 2) {
    std::string longer = std::string(a) + ".0";
    FUZZ_CHECK_MSG(IsValidVersion(longer) && CompareVersions(a, longer) == 0, show(a, longer));
  }
  return 0;
}
