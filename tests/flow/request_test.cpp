/*
 * Checks the typed HTTP helpers get and post over real loopback requests: what goes on the wire,
 * how answers are decoded, and which error text and kind each failure gives. A test scripts a
 * reply in the fake service, calls a helper through a client that adds a bearer token, then looks
 * at the result and at the requests the service recorded. Scripting has to come before the call,
 * because an unscripted request fails the test. Cancellation is tried from a second thread, once
 * while waiting for the answer and once while reading the body. The logging test swaps the
 * process-wide log sink, so its captures must not overlap.
 */
#include "flow/request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/settings.h"
#include "fake_service.h"

namespace tolva::flow {
namespace {

using testing::FakeService;
using testing::Reply;
using testing::TokenClient;
using namespace std::chrono_literals;

// googletest builds a new fixture for each test, so scripted replies and recorded requests don't
// carry over from one test to the next.
class RequestTest : public ::testing::Test {
 protected:
  // The token is a fixed literal because the header checks compare with "Bearer tok-123" exactly.
  std::shared_ptr<HttpClient> client_ = std::make_shared<TokenClient>(NewPlainClient(), "tok-123");
  FakeService service_;
  base::Context ctx_;
};

// The null client must be noticed before any I/O. Nothing is scripted here, so a request that did
// go out would fail the test as unexpected, besides showing up in Received().
TEST_F(RequestTest, WithoutClientNothingIsSent) {
  auto g = get<ListTasksResponse>(ctx_, nullptr, service_.ApiURL() + "/tasks");
  auto p = post<DeleteTasksResponse>(ctx_, nullptr, service_.ApiURL() + "/tasks:delete", DeleteTasksRequest{});
  ASSERT_FALSE(g);
  ASSERT_FALSE(p);
  EXPECT_EQ(g.error().message(),
            "Trying to make a GET request without a valid client (did you forget to login?)\n"
            "Tip: you can use \"/login\" in the TUI or \"tolva login\" in the command line to login");
  EXPECT_EQ(p.error().message(), g.error().message());
  // The kind lets callers recognise a missing login without comparing message text.
  EXPECT_TRUE(p.error().is(kNotLoggedInKind));
  EXPECT_TRUE(service_.Received().empty());
}

// Parameters are merged with the query already in the URL and the result is ordered by key. In the
// second case z=9 and b=1 come from the URL and b=2 and a from the caller, which gives a, b=1,
// b=2, z: for a repeated key both values stay, the URL's first. The space becomes "+" and the "&"
// inside the value becomes "%26". With no parameters no "?" is added.
TEST_F(RequestTest, GetAddsParametersToTheURLsOwnQuery) {
  // One script covers the three cases, since replies are matched on the path without its query.
  service_.On("GET", "/q", Reply{200, R"({"tasks":[{"id":"t1"}]})"});
  struct Case {
    std::string suffix;
    QueryParams params;
    std::string target;
  } cases[] = {
      {"/q", {{"b", "2"}, {"a", "1"}}, "/q?a=1&b=2"},
      {"/q?z=9&b=1", {{"b", "2"}, {"a", "x y&z"}}, "/q?a=x+y%26z&b=1&b=2&z=9"},
      {"/q", {}, "/q"},
  };
  for (const auto& c : cases) {
    auto resp = get<ListTasksResponse>(ctx_, client_, service_.BaseURL() + c.suffix, c.params);
    ASSERT_TRUE(resp) << resp.error().message();
    ASSERT_EQ(resp->Tasks.size(), 1u);
    EXPECT_EQ(resp->Tasks[0].ID, "t1");
    // Requests pile up over the loop, so the last one belongs to this case. It is a copy, which
    // also allows operator[] on its header map.
    auto got = service_.Received().back();
    EXPECT_EQ(got.target, c.target);
    EXPECT_EQ(got.headers["Authorization"], "Bearer tok-123");
    // Uses count() because operator[] would insert an empty value and hide the difference between
    // an absent header and an empty one. A GET has no body, so it must not declare a type.
    EXPECT_EQ(got.headers.count("Content-Type"), 0u);
  }
}

// The body is compared as exact text, so the field name "taskIds" and the compact form without
// spaces are both part of what is checked.
TEST_F(RequestTest, PostSendsJSONWithHeaders) {
  service_.On("POST", "/v1/rindle/tasks:delete", Reply{200, "{}"});
  auto resp = post<DeleteTasksResponse>(ctx_, client_, service_.ApiURL() + "/tasks:delete", DeleteTasksRequest{{"a1"}});
  ASSERT_TRUE(resp) << resp.error().message();
  auto got = service_.Received().at(0);
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.body, R"({"taskIds":["a1"]})");
  EXPECT_EQ(got.headers["Content-Type"], "application/json");
  EXPECT_EQ(got.headers["Accept"], "application/json");
  EXPECT_EQ(got.headers["Authorization"], "Bearer tok-123");
}

// Service answers are JSON. YAML is never tried on them: a few hundred bytes of YAML aliases
// expand to gigabytes.
TEST_F(RequestTest, BodyThatIsNotJSONIsAnError) {
  // This would be a valid task list if read as YAML, so the test fails if a YAML fallback is ever
  // added.
  service_.On("GET", "/tasks", Reply{200, "tasks:\n  - id: t1\n    title: \"42\"\n  - id: t2\n", "application/yaml"});
  auto resp = get<ListTasksResponse>(ctx_, client_, service_.BaseURL() + "/tasks");
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().message(), "The service sent an answer that is not JSON (status 200, content type application/yaml).");

  // Nine scalars at the first level, and each later level lists the previous one nine times. From
  // a to i that is nine levels, so *i stands for 9^9 = 387,420,489 scalars, though the text itself
  // stays tiny.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'i'; ++c) {
    // The name of the level before: for 'b' this is "a", so each line refers only to an anchor
    // already defined.
    std::string p(1, static_cast<char>(c - 1));
    bomb += std::string(1, c) + ": &" + c + " [*" + p + ", *" + p + ", *" + p + ", *" + p + ", *" + p + ", *" + p +
            ", *" + p + ", *" + p + ", *" + p + "]\n";
  }
  service_.On("GET", "/bomb", Reply{200, bomb + "tasks: *i\n", "application/yaml"});
  auto start = std::chrono::steady_clock::now();
  auto exploded = get<ListTasksResponse>(ctx_, client_, service_.BaseURL() + "/bomb");
  // Rejecting the text takes next to no time. The bound is wide enough for a slow machine and
  // still catches an expansion of the aliases.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_FALSE(exploded);

  // An empty body is the empty record.
  service_.On("GET", "/empty", Reply{200, "", "text/plain"});
  auto empty = get<ListTasksResponse>(ctx_, client_, service_.BaseURL() + "/empty");
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_TRUE(empty->Tasks.empty());
}

// The three replies share the content type text/plain, yet the last one gets as far as a field
// error. It is the body that decides whether an answer counts as JSON; the content type is only
// quoted in the message.
TEST_F(RequestTest, DecodingFailuresNameTheFormat) {
  struct Case {
    std::string body;
    std::string message_part;
  } cases[] = {
      // Not JSON at all: said in a sentence, the parser's words left to the log.
      {"tasks: [unclosed", "The service sent an answer that is not JSON (status 200, content type text/plain)."},
      {"<html>oops</html>", "The service sent an answer that is not JSON (status 200, content type text/plain)."},
      // JSON of the wrong shape: which field did not fit.
      {R"({"tasks":{"id":1}})",
       "failed to unmarshal response as JSON: cannot decode object into flow.ListTasksResponse.tasks (list)"},
  };
  for (const auto& c : cases) {
    // Scripted anew in each pass, right before the request, so that the answer belongs to the
    // current case.
    service_.On("GET", "/tasks", Reply{200, c.body, "text/plain"});
    auto resp = get<ListTasksResponse>(ctx_, client_, service_.BaseURL() + "/tasks");
    ASSERT_FALSE(resp) << c.body;
    EXPECT_TRUE(resp.error().message().starts_with(c.message_part)) << resp.error().message();
  }
}

// The hint depends on status and body together. A 401 whose body has invalid_grant asks for a new
// login, another 401 points to the GitHub connection, and a 403 gets no hint even with
// invalid_token in it. The 302 carries no Location header and is reported like the other statuses.
TEST_F(RequestTest, ErrorStatusesCarryTheBodyAndAHint) {
  const auto& settings = base::GetSettings();
  // Trailing slashes are dropped because the expected link appends a path that starts with one.
  std::string host = settings.CodeHostUrl;
  while (host.ends_with('/')) host.pop_back();
  const std::string expired =
      "Your authentication token has expired or is invalid.\n"
      "Please log in again using \"/login\" in the TUI or \"tolva login\" in the command line.";
  struct Case {
    int status;
    std::string body;
    std::string want;
  } cases[] = {
      {401, R"({"error":"invalid_grant"})", "api error: status 401, content: {\"error\":\"invalid_grant\"}\n\n" + expired},
      {401, "nope",
       "api error: status 401, content: nope\nHave you connected your GitHub account to Tolva? You can configure it at " +
           host + "/apps/halvic-labs-tolva/installations/select_target\nFull docs: " + settings.DocsUrl},
      {403, "invalid_token", "api error: status 403, content: invalid_token"},
      {500, "boom", "api error: status 500, content: boom"},
      {302, "moved", "api error: status 302, content: moved"},
  };
  for (const auto& c : cases) {
    service_.On("GET", "/x", Reply{c.status, c.body, "text/plain"});
    auto resp = get<ListTasksResponse>(ctx_, client_, service_.BaseURL() + "/x");
    ASSERT_FALSE(resp) << c.status;
    EXPECT_EQ(resp.error().message(), c.want);
    // Even the 401 with the login hint lacks this kind; it is reserved for failures raised by the
    // client itself, as the transport test shows.
    EXPECT_FALSE(resp.error().is(kTokenExpiredKind));
  }
}

// Covers failures where no HTTP answer exists: a refused connection, then errors raised by the
// authorizing client before it sends.
TEST_F(RequestTest, TransportFailuresAreWrapped) {
  std::string url = "http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/tasks";
  auto refused = get<ListTasksResponse>(ctx_, client_, url);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("failed to execute request: Get \"" + url + "\": "))
      << refused.error().message();

  // Only the invalid_grant text turns into the login advice and the expired kind, with the
  // original error kept at the end. The first case also speaks of an expired token but is merely
  // wrapped.
  struct Case {
    std::string client_error;
    std::string want;
    bool expired;
  } cases[] = {
      {"oauth2: token expired and refresh token is not set",
       "failed to execute request: oauth2: token expired and refresh token is not set", false},
      {"oauth2: \"invalid_grant\" \"Token has been expired or revoked.\"",
       "Your authentication token has expired or is invalid.\nPlease log in again using \"/login\" in the TUI or "
       "\"tolva login\" in the command line.\nOriginal error: oauth2: \"invalid_grant\" \"Token has been expired or "
       "revoked.\"",
       true},
      {"server said access_denied", "failed to execute request: server said access_denied", false},
  };
  for (const auto& c : cases) {
    auto failing = std::make_shared<TokenClient>(NewPlainClient(), "t", c.client_error);
    auto resp = post<DeleteTasksResponse>(ctx_, failing, service_.BaseURL() + "/d", DeleteTasksRequest{});
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().message(), c.want);
    EXPECT_EQ(resp.error().is(kTokenExpiredKind), c.expired);
  }
  EXPECT_TRUE(service_.Received().empty());
  // No error in gives no error out, so the wrapper can be applied without checking first.
  EXPECT_FALSE(wrapRequestError(std::optional<base::Error>()));
}

// The two helpers differ here: get passes the parse error on as it is, while post puts its own
// prefix before it.
TEST_F(RequestTest, MalformedURLs) {
  auto g = get<ListTasksResponse>(ctx_, client_, "not a url");
  ASSERT_FALSE(g);
  EXPECT_TRUE(g.error().message().starts_with("parse \"not a url\": ")) << g.error().message();
  auto p = post<DeleteTasksResponse>(ctx_, client_, "not a url", DeleteTasksRequest{});
  ASSERT_FALSE(p);
  EXPECT_TRUE(p.error().message().starts_with("failed to create http request: parse \"not a url\": "))
      << p.error().message();
}

// Cancels `ctx` a little after the call started and reports how long the call took in all.
template <typename Call>
std::chrono::steady_clock::duration CancelDuring(const base::Context& ctx, Call call) {
  auto start = std::chrono::steady_clock::now();
  // The context is captured by value, so this relies on copies sharing one cancel state:
  // cancelling the copy must stop the call that uses the original.
  std::thread canceller([ctx] {
    std::this_thread::sleep_for(200ms);
    ctx.cancel();
  });
  call();
  // Taken before the join, so that a call which returns early isn't charged for the rest of the
  // canceller's 200 ms sleep.
  auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  return took;
}

TEST_F(RequestTest, CancelAbortsWhileWaitingForTheAnswer) {
  service_.On("GET", "/slow", Reply{.kind = Reply::Kind::Stall});
  auto ctx = base::Context::WithCancel(ctx_);
  base::Result<ListTasksResponse> resp;
  auto took = CancelDuring(ctx, [&] { resp = get<ListTasksResponse>(ctx, client_, service_.BaseURL() + "/slow"); });
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().message(), "failed to execute request: Get \"" + service_.BaseURL() + "/slow\": context canceled");
  // The transport prefix is added to the message, but the kind must survive the wrapping so
  // callers can tell a cancel from a failure.
  EXPECT_TRUE(resp.error().is(base::kCanceledKind));
  EXPECT_LT(took, 5s);  // a hang would last until the service gave up
}

// Here the headers have already arrived, so the error comes from the body read and names no URL,
// unlike the cancel during the wait.
TEST_F(RequestTest, CancelAbortsWhileReadingTheBody) {
  service_.On("GET", "/endless", Reply{.body = std::string(4096, ' '), .kind = Reply::Kind::EndlessBody});
  auto ctx = base::Context::WithCancel(ctx_);
  base::Result<ListTasksResponse> resp;
  auto took = CancelDuring(ctx, [&] { resp = get<ListTasksResponse>(ctx, client_, service_.BaseURL() + "/endless"); });
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().message(), "failed to read response body: context canceled");
  EXPECT_TRUE(resp.error().is(base::kCanceledKind));
  EXPECT_LT(took, 5s);
}

// Collects every record while alive, DEBUG included.
class LogCapture {
 public:
  // Holds copies of the message and the attribute keys, in the order logged. Values are left out,
  // so the tests don't depend on them.
  struct Entry {
    std::string msg;
    std::vector<std::string> keys;
  };
  // Level and sink are global, and the sink keeps a pointer to this object, so only one capture
  // may be alive at a time.
  LogCapture() {
    base::log::SetLevel(base::log::Level::Debug);
    base::log::SetSink(std::make_unique<Sink>(this));
  }
  // Goes back to fixed defaults, not to whatever was set before. This body runs before the members
  // are destroyed, so the sink is replaced while entries still exists.
  ~LogCapture() {
    base::log::SetLevel(base::log::Level::Info);
    base::log::SetSink(base::log::NewTextSink(stderr));
  }
  std::vector<Entry> entries;

 private:
  struct Sink : base::log::Sink {
    explicit Sink(LogCapture* owner) : owner(owner) {}
    void Write(const base::log::Record& r) override {
      Entry e{std::string(r.msg), {}};
      for (const auto& a : r.attrs) e.keys.push_back(a.key);
      owner->entries.push_back(std::move(e));
    }
    LogCapture* owner;
  };
};

// Each block has its own scope so that one capture ends, and resets the global sink, before the
// next begins. An exchange logs two records: the request first, then its outcome, be it the
// decoded value, a decoding failure or an error status.
TEST_F(RequestTest, DebugRecordsFollowTheExchange) {
  using Keys = std::vector<std::string>;
  service_.On("GET", "/json", Reply{200, "{\"tasks\": []}", "application/json"});
  service_.On("GET", "/yaml", Reply{200, "tasks: []\n", "application/yaml"});
  service_.On("GET", "/fail", Reply{500, "boom", "text/plain"});
  {
    LogCapture log;
    ASSERT_TRUE(get<ListTasksResponse>(ctx_, client_, service_.BaseURL() + "/json", {{"a", "1"}}));
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].msg, "get");
    EXPECT_EQ(log.entries[0].keys, (Keys{"type", "url", "requestData"}));
    EXPECT_EQ(log.entries[1].msg, "get");
    EXPECT_EQ(log.entries[1].keys, (Keys{"type", "decoded"}));
  }
  {
    LogCapture log;
    ASSERT_FALSE(get<ListTasksResponse>(ctx_, client_, service_.BaseURL() + "/yaml"));
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[1].msg, "failed to unmarshal response as JSON");
    EXPECT_EQ(log.entries[1].keys, (Keys{"type", "resp body", "err"})) << "the parser's own words go to the log";
  }
  {
    LogCapture log;
    ASSERT_FALSE(get<ListTasksResponse>(ctx_, client_, service_.BaseURL() + "/fail"));
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[1].keys, (Keys{"type", "status code", "resp body"}));
  }
  {
    LogCapture log;
    // The missing client is detected before the request record is written, so not even that one
    // appears.
    ASSERT_FALSE(get<ListTasksResponse>(ctx_, nullptr, service_.BaseURL() + "/fail"));
    EXPECT_TRUE(log.entries.empty());
  }
}

// Plain, case-sensitive substring search. An empty list matches nothing, while an empty entry
// matches any text, the empty one included.
TEST(ContainsAnyTest, Table) {
  struct Case {
    std::string text;
    std::vector<std::string> list;
    bool want;
  } cases[] = {
      {"abc", {"x", "b"}, true},
      {"abc", {"x"}, false},
      {"abc", {}, false},
      {"", {""}, true},
      {"abc", {""}, true},
      {"ABC", {"abc"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(containsAny(c.text, c.list), c.want) << c.text;
}

}  // namespace
}  // namespace tolva::flow
