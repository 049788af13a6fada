// Error values: a message, an optional kind for identity checks, and an optional wrapped cause.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tolva::base {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, std::string kind = {});

  // Wraps `cause` as "<step>: <cause message>"; the cause stays reachable through is() and cause().
  static Error Wrap(std::string_view step, const Error& cause);

  const std::string& message() const { return message_; }
  const std::string& kind() const { return kind_; }
  const Error* cause() const { return cause_.get(); }

  // True when this error or any error it wraps carries `kind`.
  bool is(std::string_view kind) const;

  bool operator==(const Error& other) const { return message_ == other.message_ && kind_ == other.kind_; }

 private:
  std::string message_;
  std::string kind_;
  std::shared_ptr<const Error> cause_;
};

template <typename T>
using Result = std::expected<T, Error>;

// Status is the result of an operation that yields nothing but may fail.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message, std::string kind = {}) {
  return std::unexpected<Error>(Error(std::move(message), std::move(kind)));
}

// Fails with errno's text after `what`, as "what: No such file or directory".
Error ErrnoError(std::string_view what, int err);

}  // namespace tolva::base
