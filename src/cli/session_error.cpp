/*
 * Turns a not-found error about a session into a message the user can act on, passing other errors
 * through.
 */
#include "cli/session_error.h"

#include <fmt/format.h>

#include "base/log.h"
#include "flow/request_errors.h"

namespace tolva::cli {

base::Error SessionError(const std::string& id, const base::Error& err) {
  if (!err.is(flow::kNotFoundKind)) return err;
  base::log::Info("The service knows no such session", "id", id, "err", err);
  // Keeping the kind lets callers still test for it.
  return base::Error(fmt::format("No session {}. \"tolva remote list --session\" lists the ids of your sessions.", id),
                     flow::kNotFoundKind);
}

}  // namespace tolva::cli
