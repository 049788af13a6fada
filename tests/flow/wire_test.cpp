/*
 * Checks how the service's records are written as JSON and read back. Requests go through
 * EncodeJSON, mostly leaving out empty fields, with the exceptions pinned down by name. Reading
 * through DecodeJSON is lenient about key case, unknown keys and nulls, but strict about types.
 * The Decode helper serves the texts that must be accepted, while the tests of refusals call
 * DecodeJSON themselves.
 */
#include <gtest/gtest.h>

#include "flow/wire.h"

namespace tolva::flow {
namespace {

using nlohmann::json;

// A failed decode is recorded without stopping the test, and the record is returned as far as it
// was filled, so later checks may fail as a consequence. The error is read only when there is one.
template <typename T>
T Decode(std::string_view text) {
  T out;
  auto st = DecodeJSON(text, out);
  EXPECT_TRUE(st) << (st ? "" : st.error().message());
  return out;
}

TEST(WireTest, SentRecordsLeaveOutEmptyFields) {
  struct Case {
    const char* name;
    std::string got;
    const char* want;
  };
  CreateTaskRequest full;
  full.Description = "d";
  full.Title = "t";
  full.SourceID = "github/acme/app";
  // The patch is present but its text is empty. It must still be written as "unidiff":"", unlike a
  // commit with no patch, which leaves the key out.
  full.LocalCommits = {GitCommit{Patch{""}, "base", "cachedDiff"}};
  full.AgentConfig = AgentConfig{"wendle", "5s", "120s"};
  full.Metadata = Metadata{"TASK_ORIGIN_USER_CLI_ASYNC", 0};
  InteractRequest interact;
  interact.TaskID = "t1";
  interact.UserActivity = UserActivity{};
  interact.UserActivity->FeedbackGiven = FeedbackGiven{"hi"};
  InteractRequest pell;
  // This is 2^53 + 1, the first positive whole number a double cannot hold. Had the id passed
  // through a double, it would come out ending in 992.
  pell.TaskCreatorPellID = 9007199254740993;
  // Note the exceptions to leaving out empty fields: unidiff, osInfo and taskIds are written even
  // when empty. The pell id is a quoted string inside Metadata but a plain number in
  // InteractRequest, and zero is left out of Metadata.
  Case cases[] = {
      {"empty create", EncodeJSON(CreateTaskRequest{}), "{}"},
      {"full create", EncodeJSON(full),
       R"({"description":"d","title":"t","sourceId":"github/acme/app",)"
       R"("localCommits":[{"patch":{"unidiff":""},"baseCommitId":"base","commitId":"cachedDiff"}],)"
       R"("agentConfig":{"agentName":"wendle","planApprovalWaitTime":"5s","timeToWaitForUserBeforeSleeping":"120s"},)"
       R"("metadata":{"taskOrigin":"TASK_ORIGIN_USER_CLI_ASYNC"}})"},
      {"commit without patch", EncodeJSON(GitCommit{}), "{}"},
      {"empty patch still written", EncodeJSON(Patch{}), R"({"unidiff":""})"},
      {"agent name only", EncodeJSON(AgentConfig{"brisco", "", ""}), R"({"agentName":"brisco"})"},
      {"metadata, zero pell id", EncodeJSON(Metadata{"TASK_ORIGIN_USER_CLI", 0}),
       R"({"taskOrigin":"TASK_ORIGIN_USER_CLI"})"},
      {"metadata, pell id quoted", EncodeJSON(Metadata{"", -9007199254740993}),
       R"({"taskCreatorPellId":"-9007199254740993"})"},
      {"interact", EncodeJSON(interact), R"({"taskId":"t1","userActivity":{"feedbackGiven":{"feedback":"hi"}}})"},
      {"interact, pell id as number", EncodeJSON(pell), R"({"taskCreatorPellId":9007199254740993})"},
      {"empty user activity", EncodeJSON(UserActivity{}), "{}"},
      {"user context always writes os info", EncodeJSON(UserContext{}), R"({"osInfo":""})"},
      {"local execution family", EncodeJSON(LocalExecutionResponse{{LocalExecutionResult{"", ShellExecutionResult{}}}}),
       R"({"localExecutionResults":[{"shellExecutionResult":{}}]})"},
      {"delete one", EncodeJSON(DeleteTasksRequest{{"abc"}}), R"({"taskIds":["abc"]})"},
      {"delete none still has the key", EncodeJSON(DeleteTasksRequest{}), R"({"taskIds":[]})"},
  };
  // The comparison is on text, so the order of the keys is checked as well.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// A lone \xe9 is é in Latin-1 but not valid UTF-8, and nlohmann's dump throws on such bytes by
// default. Here it becomes U+FFFD, the bytes ef bf bd, while the proper two-byte é passes
// unchanged. Patches can hold files in other encodings, so this input is ordinary.
TEST(WireTest, InvalidUTF8IsReplacedNotThrown) {
  Patch p{"-caf\xe9\n+caf\xc3\xa9\n"};
  std::string text;
  ASSERT_NO_THROW(text = EncodeJSON(p));
  EXPECT_EQ(text, "{\"unidiff\":\"-caf\xef\xbf\xbd\\n+caf\xc3\xa9\\n\"}");
}

// Key case is ignored at the nested levels too, as AgentActivity and TEXT show, and an unknown key
// is skipped along with all it contains.
TEST(WireTest, ReadingMatchesKeysInAnyCaseAndIgnoresUnknownKeys) {
  auto task = Decode<Task>(R"({"ID":"t1","Title":"x","SOURCEID":"github/acme/app","taskstatus":"IN_PROGRESS",
      "somethingNew":{"deep":[1,2,3]},"activitySteps":[{"id":"s1","AgentActivity":{"agentMessaged":{"TEXT":"hi"}}}]})");
  EXPECT_EQ(task.ID, "t1");
  EXPECT_EQ(task.Title, "x");
  EXPECT_EQ(task.SourceID, "github/acme/app");
  EXPECT_EQ(task.TaskStatus.Value, "IN_PROGRESS");
  ASSERT_EQ(task.ActivitySteps.size(), 1u);
  ASSERT_TRUE(task.ActivitySteps[0].AgentActivity);
  ASSERT_TRUE(task.ActivitySteps[0].AgentActivity->AgentMessaged);
  EXPECT_EQ(task.ActivitySteps[0].AgentActivity->AgentMessaged->Text, "hi");
  EXPECT_FALSE(task.ActivitySteps[0].AgentActivity->PlanGenerated);
  EXPECT_FALSE(task.ActivitySteps[0].UserActivity);
}

// A null is read like a missing key: strings stay empty, lists stay empty and optional parts stay
// unset, without an error.
TEST(WireTest, NullAndMissingLeaveFieldsEmpty) {
  auto step = Decode<ActivityStep>(R"({"id":null,"createdAt":null,"agentActivity":null,"userActivity":null})");
  EXPECT_EQ(step.ID, "");
  EXPECT_FALSE(step.CreatedAt);
  EXPECT_FALSE(step.AgentActivity);
  EXPECT_FALSE(step.UserActivity);

  auto resp = Decode<ListTasksResponse>(R"({"tasks":null})");
  EXPECT_TRUE(resp.Tasks.empty());
  EXPECT_FALSE(Decode<GetTaskResponse>("{}").Task);
  auto src = Decode<Source>(R"({"rindleSource":{"githubSource":null,"defaultBranch":null}})");
  EXPECT_FALSE(src.RindleSource.GitHubSource);
  EXPECT_FALSE(src.CreatedAt);
}

TEST(WireTest, TimesAreReadAsUTCPoints) {
  auto task = Decode<Task>(R"({"createdAt":"2024-05-01T14:34:56.123456789+02:00","updatedAt":"2024-05-01T12:00:00Z"})");
  ASSERT_TRUE(task.CreatedAt);
  // 14:34:56 at +02:00 is 12:34:56 in UTC, and the nine fractional digits survive.
  EXPECT_EQ(FormatRFC3339(*task.CreatedAt), "2024-05-01T12:34:56.123456789Z");
  ASSERT_TRUE(task.UpdatedAt);
  EXPECT_EQ(FormatRFC3339(*task.UpdatedAt), "2024-05-01T12:00:00Z");
  EXPECT_FALSE(task.CompletedAt);
  EXPECT_EQ(ToJSON(task)["completedAt"], nullptr);

  // A well-formed time outside the supported range reads as no time and does not fail the record,
  // so sourceId is still filled. Malformed text such as "yesterday" is an error, as the next test
  // shows.
  auto src = Decode<Source>(R"({"createdAt":"0001-01-01T00:00:00Z","sourceId":"github/a/b"})");
  EXPECT_FALSE(src.CreatedAt);
  EXPECT_EQ(src.SourceID, "github/a/b");
}

TEST(WireTest, WrongTypesAreErrors) {
  const char* bad[] = {
      R"({"id":5})",
      R"({"createdAt":"yesterday"})",
      R"({"activitySteps":{}})",
      R"({"activitySteps":[{"agentActivity":[]}]})",
      R"(["not","an","object"])",
  };
  for (const char* text : bad) {
    Task t;
    EXPECT_FALSE(DecodeJSON(text, t)) << text;
  }
  RunShellAction a;
  // 4294967296 is 2^32, which would wrap to 0 in a 32-bit field, so it must be refused. Negative
  // values are accepted as they are.
  EXPECT_FALSE(DecodeJSON(R"({"maxOutputChars":4294967296})", a));
  EXPECT_TRUE(DecodeJSON(R"({"maxOutputChars":-5})", a));
  EXPECT_EQ(a.MaxOutputChars, -5);
}

// Each record reads only the form it writes: Metadata refuses the plain number 12, which
// InteractRequest accepts.
TEST(WireTest, PellIdReadsBackFromItsQuotedForm) {
  Metadata m;
  ASSERT_TRUE(DecodeJSON(EncodeJSON(Metadata{"o", 1234567890123}), m));
  EXPECT_EQ(m.TaskCreatorPellID, 1234567890123);
  EXPECT_FALSE(DecodeJSON(R"({"taskCreatorPellId":12})", m));
  InteractRequest r;
  ASSERT_TRUE(DecodeJSON(R"({"taskCreatorPellId":12})", r));
  EXPECT_EQ(r.TaskCreatorPellID, 12);
}

// The content is ignored, but the answer must still be an object, so an array is refused.
TEST(WireTest, DeleteResponseAcceptsAnyObject) {
  DeleteTasksResponse r;
  EXPECT_TRUE(DecodeJSON("{}", r));
  EXPECT_TRUE(DecodeJSON(R"({"whatever":[1,{"a":null}]})", r));
  EXPECT_FALSE(DecodeJSON("[]", r));
}

// The text names the fields in the order they are written, with null for those that are unset,
// because ordered_json compares key order too. A field added to these records has to be added here
// as well. The status DONE is kept as plain text.
TEST(WireTest, RoundTripKeepsEveryField) {
  auto text = R"({"id":"t","title":"T","description":"D","activitySteps":[{"id":"s","createdAt":"2024-01-02T03:04:05.5Z",)"
              R"("agentActivity":{"planGenerated":{"interactivePlan":{"steps":[{"id":"1","dependentStepId":"0",)"
              R"("description":"do","complexity":"LOW","status":"INTERACTIVE_PLAN_STEP_STATUS_ACTIVE"}]}},)"
              R"("planStepProgressUpdated":{"cumulativePatch":{"unidiff":"diff"}},"taskCompleted":{"commit":{"patch":{"unidiff":"d2"},"commitId":"c"}},)"
              R"("taskFailed":{"userVisibleFailureMessage":"f"},"agentMessaged":{"text":"m"},"halvicSearched":{"query":"q","summary":"s"},)"
              R"("localExecutionRequested":{"readFiles":{"paths":["~/a","b"]},"writeFile":{"path":"p","content":"c"},)"
              R"("modifyFile":{"path":"p","diffBlocks":[{"oldString":"o","newString":"n"}]},"runShell":{"command":"ls","maxOutputChars":10},)"
              R"("createImage":{"description":"d","path":"i.png","image":"AA=="},"localSearch":{"dir":".","term":"x","maxOutputChars":3}}},)"
              R"("userActivity":null}],"sourceId":"github/a/b","taskStatus":"DONE","createdAt":null,"updatedAt":null,)"
              R"("completedAt":"2024-01-02T03:04:05Z","taskOrigin":"TASK_ORIGIN_USER_CLI"})";
  auto task = Decode<Task>(text);
  EXPECT_EQ(ToJSON(task), nlohmann::ordered_json::parse(text));
}

// The names are spelled out so that a change to them shows up here. They carry the prefix "flow."
// and not the full C++ namespace.
TEST(WireTest, TypeNamesAreStable) {
  EXPECT_EQ(TypeName<ListTasksResponse>(), "flow.ListTasksResponse");
  EXPECT_EQ(TypeName<DeleteTasksResponse>(), "flow.DeleteTasksResponse");
}

}  // namespace
}  // namespace tolva::flow
