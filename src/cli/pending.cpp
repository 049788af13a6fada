// Commands whose behaviour has not landed in this build yet. They fail plainly instead of
// pretending to work.
#include <fmt/format.h>

#include "cli/actions.h"

namespace tolva::cli {
namespace {
base::Status NotAvailable(const char* what) {
  return base::Fail(fmt::format("{} is not available yet in this build of tolva", what));
}
}  // namespace

base::Status RootAction(const Args&) { return NotAvailable("the terminal interface"); }

}  // namespace tolva::cli
