/*
 * Sends a request, sorts its outcome into answer or error, and decodes the answer's body.
 * RoundTrip lets a 2xx answer through with its body, status and content type; DecodeBody then
 * fills a record through callbacks that know the record's type. It tries JSON first and turns to
 * YAML when the caller supplied a reader for it. Nothing is kept between calls.
 */
#include "flow/request.h"

#include <strings.h>

#include <fmt/format.h>

namespace tolva::flow::detail {

base::Result<Answer> RoundTrip(const base::Context& ctx, HttpClient& client, HttpRequest request,
                               std::string_view verb, std::string_view type) {
  auto resp = client.Do(ctx, std::move(request));
  if (!resp) return std::unexpected(wrapRequestError(resp.error()));
  // Tested before the status, so a 500 whose body broke off reports the read failure rather than
  // quoting half a body.
  if (resp->ReadError) {
    base::log::Debug(verb, "type", type, "err", *resp->ReadError);
    return std::unexpected(base::Error::Wrap("failed to read response body", *resp->ReadError));
  }
  if (resp->StatusCode < 200 || resp->StatusCode > 299) {
    base::log::Debug(verb, "type", type, "status code", resp->StatusCode, "resp body", resp->Body);
    return std::unexpected(buildErrorMessage(resp->StatusCode, resp->Body));
  }
  Answer answer{std::move(resp->Body), resp->StatusCode, {}};
  for (const auto& [name, value] : resp->Headers) {
    if (name.size() == 12 && strncasecmp(name.c_str(), "content-type", 12) == 0) answer.contentType = value;
  }
  return answer;
}

base::Status DecodeBody(Answer& answer, std::string_view type, const TreeDecoder& json, const TextDecoder& yaml) {
  std::string& body = answer.body;
  // A body of nothing but whitespace is not valid JSON, so it skips the parser and the decoder
  // gets a JSON null.
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
    nlohmann::json empty;
    return json(empty);
  }
  auto tree = ParseJSON(body);
  std::optional<base::Error> json_error;
  if (tree) {
    // Copy nothing big: the tree hands its strings over to the record.
    auto st = json(*tree);
    if (st) return {};
    json_error = st.error();
  } else {
    json_error = tree.error();
  }
  base::log::Debug("failed to unmarshal response as JSON", "type", type, "resp body", body, "err", *json_error);
  // Text that did not parse gets this sentence; text that parsed but did not fit the record keeps
  // the decoder's error below.
  if (!yaml && !tree) {
    return base::Fail(fmt::format("The service sent an answer that is not JSON (status {}, content type {}).",
                                  answer.status, answer.contentType.empty() ? "none" : answer.contentType));
  }
  if (!yaml) return std::unexpected(base::Error::Wrap("failed to unmarshal response as JSON", *json_error));
  if (auto st = yaml(body); !st) {
    base::log::Debug("failed to unmarshal response as YAML", "type", type, "resp body", body);
    return std::unexpected(base::Error::Wrap("failed to unmarshal response as JSON and YAML", st.error()));
  }
  return {};
}

}  // namespace tolva::flow::detail
