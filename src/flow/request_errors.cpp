/*
 * Turns failed exchanges into errors a user can act on. Transport failures go through
 * wrapRequestError and non-2xx answers through buildErrorMessage; both look for the same OAuth
 * markers to decide whether to advise a new login. The kinds attached to some errors let callers
 * branch without comparing message text.
 */
#include "flow/request_errors.h"

#include <fmt/format.h>

#include "base/log.h"
#include "base/settings.h"
#include "fs/text.h"

namespace tolva::flow {
namespace {

constexpr const char* kTokenExpiredText =
    "Your authentication token has expired or is invalid.\n"
    "Please log in again using \"/login\" in the TUI or \"tolva login\" in the command line.";

// How much of an error answer's body a message quotes: enough for the service's own error text,
// not a whole HTML page or an endless stream.
constexpr size_t kQuotedBodyBytes = 300;

std::string Quoted(std::string_view body) {
  // The sizes differ only when something was cut, so a body within the limit is quoted without an
  // ellipsis.
  std::string_view cut = fs::CutToBytes(body, kQuotedBodyBytes);
  return cut.size() == body.size() ? std::string(body) : std::string(cut) + "…";
}

}  // namespace

base::Error NotLoggedInError() {
  return base::Error(
      "Trying to make a GET request without a valid client (did you forget to login?)\n"
      "Tip: you can use \"/login\" in the TUI or \"tolva login\" in the command line to login",
      kNotLoggedInKind);
}

base::Error TokenExpiredError() { return base::Error(kTokenExpiredText, kTokenExpiredKind); }

base::Error wrapRequestError(const base::Error& err) {
  const std::string& text = err.message();
  // Both parts are required: "oauth2: invalid_grant" becomes the token-expired error, while
  // "access_denied" without the prefix stays an ordinary request failure.
  if (text.find("oauth2:") != std::string::npos && containsAny(text, kOAuthErrorMarkers)) {
    base::log::Warn("OAuth2 authentication error detected", "error", err);
    return base::Error(fmt::format("{}\nOriginal error: {}", kTokenExpiredText, text), kTokenExpiredKind);
  }
  return base::Error::Wrap("failed to execute request", err);
}

std::optional<base::Error> wrapRequestError(const std::optional<base::Error>& err) {
  if (!err) return std::nullopt;
  return wrapRequestError(*err);
}

base::Error buildErrorMessage(int status, std::string_view body) {
  std::string text = fmt::format("api error: status {}, content: {}", status, Quoted(body));
  if (status == 404) return base::Error(std::move(text), kNotFoundKind);
  if (status != 401) return base::Error(std::move(text));
  // The search covers the whole body, not the quoted part, so a marker beyond byte 300 still
  // brings the login advice.
  if (containsAny(body, kOAuthErrorMarkers)) return base::Error(fmt::format("{}\n\n{}", text, kTokenExpiredText));
  const auto& settings = base::GetSettings();
  // The path in the message starts with its own slash, so trailing ones are trimmed from this
  // view; the setting itself stays unchanged.
  std::string_view host = settings.CodeHostUrl;
  while (host.ends_with('/')) host.remove_suffix(1);
  return base::Error(fmt::format(
      "{}\nHave you connected your GitHub account to Tolva? You can configure it at "
      "{}/apps/halvic-labs-tolva/installations/select_target\nFull docs: {}",
      text, host, settings.DocsUrl));
}

}  // namespace tolva::flow
