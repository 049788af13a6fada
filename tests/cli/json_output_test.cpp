/*
 * Checks the JSON printed for sessions, repositories, newly created sessions and status changes,
 * and the escaping applied to JSON shown on a terminal. Most tests build flow values in memory,
 * print them through a cli function and parse the text back. They compare as ordered_json, where
 * the order of keys counts, so the expected literals pin the key order as well as the values.
 * Where the layout itself matters, the raw string is checked instead.
 */
#include "cli/json_output.h"
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace tolva;
using nlohmann::ordered_json;

namespace {

// The parse result is dereferenced unchecked, so the text must be valid RFC 3339.
flow::Time At(const char* text) { return *flow::ParseRFC3339(text); }

// Keeps SourceID and GitHubSource in agreement: acme and widgets give the ID github/acme/widgets.
// The status defaults to active, so a test passes one only when the source should be filtered out.
flow::Source GitHub(const std::string& owner, const std::string& name, const char* status = flow::kSourceStatusActive) {
  flow::Source s;
  s.SourceID = "github/" + owner + "/" + name;
  s.SourceStatus = status;
  s.RindleSource.GitHubSource = flow::GitHubSource{.RepoName = name, .RepoOwner = owner};
  return s;
}

}  // namespace

TEST(JsonOutput, SessionWithEverythingAndSessionWithNothing) {
  flow::Task full{.ID = "42", .Title = "Fix it", .Description = "Fix it\nplease", .SourceID = "github/acme/widgets"};
  full.TaskStatus.Value = "AWAITING_PLAN_APPROVAL";
  full.CreatedAt = At("2024-05-01T12:00:00Z");
  // The +02:00 offset makes this 12:34:56.5 UTC. The output must use that UTC form with a Z, and
  // print half a second as .5 without padding zeros.
  full.UpdatedAt = At("2024-05-01T14:34:56.5+02:00");
  full.CompletedAt = At("2024-05-01T13:00:00.123456789Z");
  // With only the ID set, missing text must come out as an empty string and a missing repository
  // or time as null. The keys themselves stay in the object.
  flow::Task bare{.ID = "7"};

  auto printed = ordered_json::parse(cli::SessionsJSON({full, bare}, "https://web.example"));
  EXPECT_EQ(printed[0], ordered_json::parse(R"({"id": "42", "title": "Fix it", "description": "Fix it\nplease",
      "repository": "acme/widgets", "status": "Awaiting Plan Approval", "rawStatus": "AWAITING_PLAN_APPROVAL",
      "createdAt": "2024-05-01T12:00:00Z", "updatedAt": "2024-05-01T12:34:56.5Z",
      "completedAt": "2024-05-01T13:00:00.123456789Z", "url": "https://web.example/session/42"})"));
  EXPECT_EQ(printed[1], ordered_json::parse(R"({"id": "7", "title": "", "description": "", "repository": null,
      "status": "", "rawStatus": "", "createdAt": null, "updatedAt": null, "completedAt": null,
      "url": "https://web.example/session/7"})"));
}

TEST(JsonOutput, HostileTextStaysDataAndInvalidUTF8DoesNotFailTheListing) {
  struct Case {
    std::string id, description;
    std::string want_description, want_url;
  } cases[] = {
      {"1", "\x1b]0;owned\x07", "\x1b]0;owned\x07", "https://w/session/1"},
      {"2", "caf\xc3\xa9", "caf\xc3\xa9", "https://w/session/2"},
      {"3", "cut \xc3", "cut \xef\xbf\xbd", "https://w/session/3"},  // a split character shows U+FFFD
      {"../admin", "x", "x", "https://w/session/..%2Fadmin"},          // the id stays one path segment
  };
  for (const auto& c : cases) {
    std::string out = cli::SessionsJSON({flow::Task{.ID = c.id, .Description = c.description}}, "https://w");
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "control characters are escaped";
    auto printed = ordered_json::parse(out);
    EXPECT_EQ(printed[0]["description"], c.want_description) << c.id;
    EXPECT_EQ(printed[0]["url"], c.want_url);
  }
}

TEST(JsonOutput, RepositoriesAreTheActiveGitHubSourcesInOrder) {
  flow::Source widgets = GitHub("acme", "widgets");
  widgets.RindleSource.GitHubSource->IsPrivate = true;
  widgets.RindleSource.DefaultBranch = {"main"};
  widgets.RindleSource.Branches = {{"main"}, {"dev"}};
  flow::Source inactive = GitHub("acme", "old", "SOURCE_STATUS_INACTIVE");
  // This one is active but has no GitHubSource, so it is dropped for a different reason than the
  // inactive one. The two sources that remain keep the order they were passed in.
  flow::Source not_github{.SourceID = "gitlab/acme/mirror", .SourceStatus = flow::kSourceStatusActive};
  flow::Source bare = GitHub("octo", "hello");

  auto printed = ordered_json::parse(cli::RepositoriesJSON({widgets, inactive, not_github, bare}));
  EXPECT_EQ(printed, ordered_json::parse(R"([
      {"fullName": "acme/widgets", "owner": "acme", "name": "widgets", "private": true, "defaultBranch": "main",
       "branches": ["main", "dev"]},
      {"fullName": "octo/hello", "owner": "octo", "name": "hello", "private": false, "defaultBranch": null,
       "branches": []}])"));
  // An empty list is still a valid JSON array with its final newline, not empty output.
  EXPECT_EQ(cli::RepositoriesJSON({}), "[]\n");
}

TEST(JsonOutput, CreatedSessions) {
  // Compared as text, which also fixes the two-space indent and the single newline at the end.
  EXPECT_EQ(cli::CreatedSessionsJSON({{"a1"}, {"b2"}}, "http://127.0.0.1:8765"),
            "[\n  {\n    \"id\": \"a1\",\n    \"url\": \"http://127.0.0.1:8765/session/a1\"\n  },\n"
            "  {\n    \"id\": \"b2\",\n    \"url\": \"http://127.0.0.1:8765/session/b2\"\n  }\n]\n");
  EXPECT_EQ(cli::CreatedSessionsJSON({}, "http://x"), "[]\n");
}

// On a terminal, JSON strings keep their data but nothing in them acts: DEL, C1 controls and
// bidirectional controls become \u escapes. Characters that only draw stay as they are.
TEST(EscapeJSONForTerminal, ControlsBecomeEscapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"(["plain", "é日🦑"])", R"(["plain", "é日🦑"])"},
      {"[\"del\x7f\"]", R"(["del\u007f"])"},
      {"[\"c1\xc2\x9b" "31m\"]", R"(["c1\u009b31m"])"},
      {"[\"a\xe2\x80\xae" "cba\xe2\x81\xa6x\xe2\x81\xa9\"]", R"(["a\u202ecba\u2066x\u2069"])"},
      {"[\"lrm\xe2\x80\x8e\xd8\x9c\"]", R"(["lrm\u200e\u061c"])"},
      {"[\"nbsp\xc2\xa0\"]", "[\"nbsp\xc2\xa0\"]"},
  };
  for (const auto& c : cases) {
    std::string got = tolva::cli::EscapeJSONForTerminal(c.in);
    EXPECT_EQ(got, c.want) << c.in;
    EXPECT_EQ(nlohmann::json::parse(got), nlohmann::json::parse(c.in)) << c.in;  // same data
  }
}

TEST(JsonOutput, StatusChangeIsOneLineWithKeysInOrder) {
  // The slash in the ID must be percent-encoded in the URL, as 9%2F1, while the id field keeps it
  // unchanged.
  flow::Task t{.ID = "9/1", .Title = "Fix \"it\""};
  t.TaskStatus.Value = "IN_PROGRESS";
  auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1714564800));
  std::string line = cli::StatusChangeJSON(t, "https://web.example", at);
  // This must come first: for an empty string the next check would pass, since find returns npos
  // and size() - 1 wraps round to the same value.
  ASSERT_TRUE(line.ends_with("\n"));
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(ordered_json::parse(line), ordered_json::parse(R"({"id": "9/1", "title": "Fix \"it\"",
      "status": "In Progress", "rawStatus": "IN_PROGRESS", "url": "https://web.example/session/9%2F1",
      "at": "2024-05-01T12:00:00Z"})"));
}
