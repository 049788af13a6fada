/*
 * Builds errors whose text already includes their causes' text, while kinds stay on the linked
 * causes for is() to search.
 */
#include "base/error.h"

#include <cstring>

namespace tolva::base {

Error::Error(std::string message, std::string kind) : message_(std::move(message)), kind_(std::move(kind)) {}

Error Error::Wrap(std::string_view step, const Error& cause) {
  Error e(std::string(step) + ": " + cause.message_);
  e.cause_ = std::make_shared<const Error>(cause);
  return e;
}

bool Error::is(std::string_view kind) const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    // Empty kinds never match, so is("") is false even for an error without a kind.
    if (!e->kind_.empty() && e->kind_ == kind) return true;
  }
  return false;
}

Error ErrnoError(std::string_view what, int err) {
  std::string msg(what);
  if (!msg.empty()) msg += ": ";
  msg += std::strerror(err);
  return Error(std::move(msg));
}

}  // namespace tolva::base
