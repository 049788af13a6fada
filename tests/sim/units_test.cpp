// The sim's parts in process: PKCE, redirect rules, faults, conversation rules, archives.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include "sim/conversation.h"
#include "sim/crypto.h"
#include "sim/faults.h"
#include "sim/oauth.h"
#include "sim/release.h"

namespace tolva::sim {
namespace {

TEST(SimCrypto, PkceS256MatchesRfc7636AppendixB) {
  // The expected text is the RFC's own example pair. In the next check, 43 is the length of 32
  // bytes in unpadded base64: 256 bits at 6 per character, rounded up.
  EXPECT_EQ(PkceS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  EXPECT_EQ(RandomToken(32).size(), 43u);
  EXPECT_NE(RandomToken(16), RandomToken(16));
}

TEST(SimOAuthRules, RedirectsMustBeLoopbackHttp) {
  struct Case {
    const char* uri;
    bool allowed;
  };
  // Any port, or none, is accepted on a loopback host. Two refused rows begin with the loopback
  // address but name another host, once as a longer domain and once as user info before the @, so
  // comparing prefixes would not be enough.
  const Case cases[] = {{"http://127.0.0.1:43123/oauth2callback", true},
                        {"http://localhost:8765/authcode.html", true},
                        {"http://[::1]:9/x?y=1", true},
                        {"http://127.0.0.1", true},
                        {"https://127.0.0.1:1/cb", false},
                        {"http://127.0.0.1.attacker.example/cb", false},
                        {"http://127.0.0.1@attacker.example/cb", false},
                        {"http://attacker.example/cb", false},
                        {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsAllowedRedirect(c.uri), c.allowed) << c.uri;
}

TEST(SimFaultTable, TakesFirstMatchAndCountsDown) {
  FaultTable t;
  // The order of these two calls matters: GET /a/b matches both faults, and the one added first is
  // used until its count runs out.
  t.Add(*ParseFault({{"path", "/a*"}, {"count", 2}, {"status", 503}}));
  t.Add(*ParseFault({{"path", "/a/b"}, {"method", "get"}, {"kind", "drop"}}));
  // Take consumes what it returns. GET /a/b and POST /abc use up the two 503s, the next GET /a/b
  // reaches the drop fault, and that one, added without a count, serves once. The lower-case "get"
  // still matches GET.
  EXPECT_FALSE(t.Take("GET", "/b"));
  EXPECT_EQ(t.Take("GET", "/a/b")->status, 503);
  EXPECT_EQ(t.Take("POST", "/abc")->status, 503);
  EXPECT_EQ(t.Take("GET", "/a/b")->kind, FaultKind::Drop);
  EXPECT_FALSE(t.Take("GET", "/a/b"));
  EXPECT_TRUE(t.List().empty());
}

TEST(SimFaultTable, RejectsBadFaults) {
  // The rows cover, in order, a missing path, a path without a leading slash, an unknown kind, a
  // status out of range, a negative delay, a count that is not a number, and a value that is not
  // an object.
  const nlohmann::json bad[] = {{{"kind", "status"}},
                                {{"path", "no-slash"}},
                                {{"path", "/x"}, {"kind", "boom"}},
                                {{"path", "/x"}, {"status", 700}},
                                {{"path", "/x"}, {"delayMs", -1}},
                                {{"path", "/x"}, {"count", "two"}},
                                nlohmann::json::array()};
  for (const auto& j : bad) EXPECT_FALSE(ParseFault(j)) << j.dump();
}

TEST(SimRequestLog, KeepsTheNewestWithinCapacity) {
  // Five requests go into three slots, so /p0 and /p1 are pushed out and /p2 to /p4 remain, oldest
  // first.
  RequestLog log(3);
  for (int i = 0; i < 5; ++i) {
    LoggedRequest r;
    r.method = i % 2 ? "POST" : "GET";
    r.path = "/p" + std::to_string(i);
    log.Add(r);
  }
  // An empty method or path matches everything.
  auto all = log.Find("", "", 10);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all.front().path, "/p2");
  EXPECT_EQ(all.back().path, "/p4");
  // Odd numbers are POST, but /p1 has already been dropped, which leaves /p3 alone. The limit in
  // the next check keeps the newest match, not the oldest.
  EXPECT_EQ(log.Find("POST", "/p*", 10).size(), 1u);
  EXPECT_EQ(log.Find("", "", 1).front().path, "/p4");
}

// The keys of the local actions a reply asks for, in order.
std::vector<std::string> ActionKeys(const Reply& reply) {
  std::vector<std::string> out;
  for (const auto& a : reply)
    for (const auto& [k, v] : a.items()) {
      // localExecutionRequested is only a wrapper, so the names inside it are listed in its place;
      // other keys are listed as they stand.
      if (k != "localExecutionRequested") {
        out.push_back(k);
        continue;
      }
      for (const auto& [action, body] : v.items()) out.push_back(action);
    }
  return out;
}

TEST(SimConversation, BuiltInRules) {
  struct Case {
    std::string message;
    std::vector<std::string> keys;
  };
  // The upper-case RUN row shows that the command word ignores case. A modify without => falls
  // back to a plain message instead of an edit, and "create" answers with a message before the
  // write.
  const Case cases[] = {
      {"read a.txt b.txt", {"readFiles"}},
      {"create notes.md hello", {"agentMessaged", "writeFile"}},
      {"modify a.txt x => y", {"modifyFile"}},
      {"modify a.txt without arrow", {"agentMessaged"}},
      {"RUN make test", {"runShell"}},
      {"search needle in src", {"localSearch"}},
      {"websearch weather", {"halvicSearched"}},
      {"image out.png", {"createImage"}},
      {"plan", {"agentMessaged", "planGenerated"}},
      {"Let's go with the plan.", {"planGenerated", "readFiles"}},
      {"The user rejected the proposal.", {"agentMessaged"}},
      {"Here are the execution results of previous commands:\nok", {"planGenerated", "agentMessaged"}},
      {"what is this?", {"agentMessaged"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ActionKeys(DefaultReply(c.message)), c.keys) << c.message;

  // The doubled space after the path and the spaces around => are not part of the path, the old
  // string or the new one.
  auto modify = DefaultReply("modify src/a.c  old text => new text")[0]["localExecutionRequested"]["modifyFile"];
  EXPECT_EQ(modify["path"], "src/a.c");
  EXPECT_EQ(modify["diffBlocks"][0]["oldString"], "old text");
  EXPECT_EQ(modify["diffBlocks"][0]["newString"], "new text");
  // The term may hold several words; the directory is what follows "in".
  auto search = DefaultReply("search foo bar in lib")[0]["localExecutionRequested"]["localSearch"];
  EXPECT_EQ(search["term"], "foo bar");
  EXPECT_EQ(search["dir"], "lib");
  // Index 1, because the message comes first in this reply. Path and content keep their case, and
  // the file content gains a final newline.
  auto write = DefaultReply("create Notes.md Some Text")[1]["localExecutionRequested"]["writeFile"];
  EXPECT_EQ(write["path"], "Notes.md");
  EXPECT_EQ(write["content"], "Some Text\n");
}

TEST(SimConversation, ScriptQueueValidation) {
  ConversationScript script;
  // Both inputs are refused, one for a number among the replies and one for having no replies key,
  // and neither may leave anything in the queue.
  EXPECT_FALSE(AddReplies({{"replies", {{1}}}}, script));
  EXPECT_FALSE(AddReplies({{"nope", 1}}, script));
  EXPECT_EQ(script.Size(), 0u);
  // An empty reply is valid and takes a place of its own. Replies come out in the order they were
  // added, and Pop on an empty queue yields no value.
  ASSERT_TRUE(AddReplies({{"replies", {nlohmann::json::array(), {{{"agentMessaged", {{"text", "x"}}}}}}}}, script));
  EXPECT_EQ(script.Size(), 2u);
  EXPECT_TRUE(script.Pop()->empty());
  EXPECT_EQ(script.Pop()->at(0)["agentMessaged"]["text"], "x");
  EXPECT_FALSE(script.Pop());
}

TEST(SimRelease, TarGzHoldsOneExecutable) {
  // The literal converts to a string only up to its first NUL, so the payload is the six bytes
  // "binary" that are compared below.
  auto bytes = MakeTarGz("tolva", "binary\0data");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->substr(0, 2), "\x1f\x8b");
  // libarchive needs the filter and format enabled before the archive is opened. It reads straight
  // from the memory of bytes, which must stay alive and unchanged until the archive is freed.
  struct archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  ASSERT_EQ(archive_read_open_memory(a, bytes->data(), bytes->size()), ARCHIVE_OK);
  // The entry belongs to the archive object and is reused by the next header read, so its name,
  // mode and size are taken before that.
  struct archive_entry* e;
  ASSERT_EQ(archive_read_next_header(a, &e), ARCHIVE_OK);
  EXPECT_STREQ(archive_entry_pathname(e), "tolva");
  // Execute permission must be set for owner, group and others alike.
  EXPECT_EQ(archive_entry_perm(e) & 0111, 0111);
  std::string content(static_cast<size_t>(archive_entry_size(e)), '\0');
  archive_read_data(a, content.data(), content.size());
  EXPECT_EQ(content, "binary");
  EXPECT_EQ(archive_read_next_header(a, &e), ARCHIVE_EOF);
  archive_read_free(a);
}

}  // namespace
}  // namespace tolva::sim
