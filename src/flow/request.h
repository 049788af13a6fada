// The two generic requests every service call goes through: a GET and a POST that decode the
// answer into a record, with the same debug records and the same user-facing errors. Service
// answers are JSON only: YAML is read only where a YAML document is expected (the release
// metadata), never as a guess at a body that is not JSON.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/log.h"
#include "flow/http_client.h"
#include "flow/request_errors.h"
#include "flow/url.h"
#include "flow/wire.h"

namespace tolva::flow {

namespace detail {

// A 2xx answer: its body, and what the errors about it name.
struct Answer {
  std::string body;
  int status = 0;
  std::string contentType;  // as the service sent it; empty when it sent none
};

// Sends `request` and returns the 2xx answer; every other outcome is the error the caller
// reports. `verb` ("get" or "post") names the debug records, `type` the answer's record.
base::Result<Answer> RoundTrip(const base::Context& ctx, HttpClient& client, HttpRequest request,
                               std::string_view verb, std::string_view type);

using TreeDecoder = std::function<base::Status(nlohmann::json&)>;
using TextDecoder = std::function<base::Status(std::string_view)>;

// Decodes a 2xx body with `json` and, when that fails and a `yaml` reader is given, with it
// (fields the first attempt set stay set); logs as the requests do. An empty body is the empty
// record. A body that is not JSON at all, where only JSON is read, is said so in a sentence
// naming the answer's status and content type; the parser's own text goes to the log.
base::Status DecodeBody(Answer& answer, std::string_view type, const TreeDecoder& json, const TextDecoder& yaml);

template <typename Resp>
base::Result<Resp> Decode(Answer body, std::string_view verb) {
  Resp out;
  auto from_json = [&](nlohmann::json& tree) { return FromJSON(tree, out); };
  TextDecoder from_yaml;
  // A record that knows its own YAML form provides FromYAML(text, record).
  if constexpr (requires(std::string_view text) { FromYAML(text, out); }) {
    from_yaml = [&](std::string_view text) { return FromYAML(text, out); };
  }
  auto st = DecodeBody(body, TypeName<Resp>(), from_json, from_yaml);
  if (!st) return std::unexpected(st.error());
  base::log::Debug(verb, "type", TypeName<Resp>(), "decoded", JSONAttr(out));
  return out;
}

}  // namespace detail

// GET `url` with `query` added to its own query, decoded into Resp. No client means not
// signed in: nothing is sent.
template <typename Resp>
base::Result<Resp> get(const base::Context& ctx, const std::shared_ptr<HttpClient>& client, std::string_view url,
                       const QueryParams& query = {}) {
  if (!client) return std::unexpected(NotLoggedInError());
  auto full = AddQuery(url, query);
  if (!full) return std::unexpected(full.error());
  base::log::Debug("get", "type", TypeName<Resp>(), "url", url, "requestData", base::log::Lazy([&query] {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [k, v] : query) j[k] = v;
    return base::log::RawJSON{DumpJSON(j)};
  }));
  HttpRequest req{.Method = "GET", .URL = std::move(*full)};
  auto answer = detail::RoundTrip(ctx, *client, std::move(req), "get", TypeName<Resp>());
  if (!answer) return std::unexpected(answer.error());
  return detail::Decode<Resp>(std::move(*answer), "get");
}

// POST `request` as JSON to `url`, the answer decoded into Resp.
template <typename Resp, typename Req>
base::Result<Resp> post(const base::Context& ctx, const std::shared_ptr<HttpClient>& client, std::string_view url,
                        const Req& request) {
  if (!client) return std::unexpected(NotLoggedInError());
  std::string body = EncodeJSON(request);
  if (auto st = CheckURL(url); !st) return std::unexpected(base::Error::Wrap("failed to create http request", st.error()));
  HttpRequest req{.Method = "POST",
                  .URL = std::string(url),
                  .Headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
                  .Body = std::move(body)};
  base::log::Debug("post", "type", TypeName<Req>(), "url", url, "requestData", JSONAttr(request));
  auto answer = detail::RoundTrip(ctx, *client, std::move(req), "post", TypeName<Resp>());
  if (!answer) return std::unexpected(answer.error());
  return detail::Decode<Resp>(std::move(*answer), "post");
}

}  // namespace tolva::flow
