// Reviewing a session's patch in a real terminal (tmux) against the local service: `tolva
// remote show ID` and the session table's "show diff", with hunk and file jumps and the
// toggles, and the terminal as it was after each exit.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <optional>

#include "interface_fixture.h"

using namespace tolva::e2e;

namespace {

// The description's first words: the table cuts it where the whole ids take the room.
const char* kReviewedSession = "Add a spinner to the loading";

}  // namespace

// The session's patch as the service would send it: a C file with three hunks far apart, each
// with an edited line, and a notes file.
std::string ActivitiesWithPatch() {
  // The line counts and numbers built here are what the viewer test searches for, so the two must
  // change together.
  std::string patch = "diff --git a/src/app.c b/src/app.c\n--- a/src/app.c\n+++ b/src/app.c\n";
  for (int h = 0; h < 3; ++h) {
    patch += fmt::format("@@ -{0},20 +{0},20 @@\n", h * 100 + 1);
    for (int i = 0; i < 9; ++i) patch += fmt::format(" int keep_{}_{} = {};\n", h, i, i);
    patch += fmt::format("-int total_{} = count + 1;\n+int total_{} = count + 2;\n", h, h);
    for (int i = 9; i < 19; ++i) patch += fmt::format(" int keep_{}_{} = {};\n", h, i, i);
  }
  patch += "diff --git a/docs/notes.md b/docs/notes.md\n--- a/docs/notes.md\n+++ b/docs/notes.md\n@@ -1 +1 @@\n-old note\n+new note\n";
  // A rename with no hunks, which gives the viewer a file without any lines to show.
  patch += "diff --git a/docs/old.md b/docs/new.md\nsimilarity index 100%\nrename from docs/old.md\nrename to docs/new.md\n";
  // nlohmann::json reads a braced list of key and value pairs as an object and other lists as
  // arrays. The extra braces around the step make activitySteps an array of one object.
  nlohmann::json body = {{"activitySteps",
                          {{{"agentActivity", {{"planStepProgressUpdated", {{"planStepId", "1"}, {"cumulativePatch", {{"unidiff", patch}}}}}}}}}}};
  return body.dump();
}

// Whether the screen shows the first hunk's edited line with its old and new text on one row;
// nothing while the line is not in sight.
std::optional<bool> EditOnOneRow(const std::string& s) {
  for (size_t start = 0; start < s.size();) {
    size_t nl = s.find('\n', start);
    std::string line = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (line.find("10- int total_0 = count + 1;") != std::string::npos)
      return line.find("10+ int total_0 = count + 2;") != std::string::npos;
    start = nl == std::string::npos ? s.size() : nl + 1;
  }
  return std::nullopt;
}

TEST_F(Interface, RemoteShowJumpsTogglesAndQuits) {
  std::string id = TaskId(kReviewedSession);
  sim_.AddFault({{"path", "/v1/rindle/tasks/" + id + "/activities"}, {"kind", "status"}, {"status", 200},
                 {"body", ActivitiesWithPatch()}, {"contentType", "application/json"}});
  Start("remote show " + id);
  ASSERT_TRUE(Shows("│ Session " + id + " ├"));
  EXPECT_EQ(tmux_->Format("#{alternate_on}"), "1");
  EXPECT_TRUE(Shows("📄 src/app.c │"));
  EXPECT_TRUE(Shows("n/p: hunk | ]/[: file"));
  EXPECT_TRUE(Shows("esc/q: quit | h/l: switch panel"));
  EXPECT_TRUE(Shows("docs/new.md (renamed)"));
  auto shows = [&](const std::string& text, bool want) {
    bool ok = tmux_->WaitFor([&](const std::string& s) { return (s.find(text) != std::string::npos) == want; });
    EXPECT_TRUE(ok) << (want ? "missing " : "still there: ") << text << "\n" << tmux_->Screen();
  };
  tmux_->Keys({"n", "n"});
  shows("@@ -101,20 +101,20 @@", true);
  shows("@@ -1,20 +1,20 @@", false);
  tmux_->Keys({"p"});
  shows("@@ -1,20 +1,20 @@", true);
  shows("📄 src/app.c", false);
  tmux_->Keys({"G"});
  shows("@@ -201,20 +201,20 @@", true);
  tmux_->Keys({"g"});
  shows("📄 src/app.c", true);
  // Aligned rows: the edited line's old and new text on one row.
  auto oneRow = [&](bool want) {
    EXPECT_TRUE(tmux_->WaitFor([&](const std::string& s) { return EditOnOneRow(s) == want; })) << tmux_->Screen();
  };
  oneRow(false);
  tmux_->Keys({"a"});
  oneRow(true);
  tmux_->Keys({"w", "s", "]"});
  shows("📄 docs/notes.md │", true);
  tmux_->Keys({"]"});
  shows("Renamed, content unchanged", true);
  tmux_->Keys({"[", "["});
  shows("📄 src/app.c │", true);
  tmux_->Keys({"q"});
  ASSERT_TRUE(Shows("exit=0"));
  EXPECT_TRUE(Shows("MODES: isig icanon echo"));
  EXPECT_EQ(tmux_->Format("#{alternate_on}"), "0");
  EXPECT_EQ(tmux_->Format("#{cursor_flag}"), "1");
  EXPECT_EQ(tmux_->Screen().find("Files Changed"), std::string::npos) << "nothing of the viewer is left behind";
}

// The configuration's options are the viewer's from its first frame; its keys still toggle them.
TEST_F(Interface, RemoteShowOpensWithTheConfiguredOptions) {
  std::string id = TaskId(kReviewedSession);
  sim_.AddFault({{"path", "/v1/rindle/tasks/" + id + "/activities"}, {"kind", "status"}, {"status", 200},
                 {"body", ActivitiesWithPatch()}, {"contentType", "application/json"}});
  std::filesystem::create_directories(home_ / ".tolva");
  std::ofstream(home_ / ".tolva/config.yaml") << "display_config:\n  diff_view_config:\n    aligned_rows: true\n";
  Start("remote show " + id);
  ASSERT_TRUE(Shows("│ Session " + id + " ├"));
  EXPECT_TRUE(tmux_->WaitFor([](const std::string& s) { return EditOnOneRow(s) == true; })) << tmux_->Screen();
  tmux_->Keys({"a"});
  EXPECT_TRUE(tmux_->WaitFor([](const std::string& s) { return EditOnOneRow(s) == false; })) << tmux_->Screen();
  tmux_->Keys({"q"});
  ASSERT_TRUE(Shows("exit=0"));
}

TEST_F(Interface, RemoteShowWithoutAPatchOrServiceFails) {
  std::string id = TaskId(kReviewedSession);
  sim_.AddFault({{"path", "/v1/rindle/tasks/" + id + "/activities"}, {"kind", "status"}, {"status", 200},
                 {"body", "{\"activitySteps\": []}"}, {"contentType", "application/json"}});
  Start("remote show " + id);
  EXPECT_TRUE(Shows("Error: session " + id + " has no patch yet"));
  EXPECT_TRUE(Shows("exit=1"));
  EXPECT_TRUE(Shows("MODES: isig icanon echo"));

  Start("remote show 0000000000000000000");
  EXPECT_TRUE(Shows("Error: No session 0000000000000000000. \"tolva remote list --session\" lists the ids of your sessions."));
  EXPECT_TRUE(Shows("exit=1"));

  auto piped = Tolva({"remote", "show", id});
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "Error: tolva remote show needs a terminal; to print the patch instead, run: tolva remote pull --session " +
                           id + "\n");
}

TEST_F(Interface, ShowDiffFromTheSessionTableWithJumpsAndToggles) {
  Start();
  ASSERT_TRUE(Shows(kReviewedSession));
  tmux_->Literal("spinner");
  ASSERT_TRUE(tmux_->WaitFor([](const std::string& s) { return s.find("Upgrade flask") == std::string::npos; }));
  ASSERT_TRUE(OpenTheViewer());
  EXPECT_TRUE(Shows("📄 README.md │"));
  tmux_->Keys({"]"});
  EXPECT_TRUE(Shows("📄 tolva/session-"));
  tmux_->Keys({"[", "a", "n", "w"});
  EXPECT_TRUE(Shows("@@ "));
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("task:open"));
  EXPECT_TRUE(tmux_->WaitForFormat("#{alternate_on}", "0"));
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("enter: select session"));
  tmux_->Keys({"C-c"});
  ASSERT_TRUE(Shows("exit=0"));
  EXPECT_TRUE(Shows("MODES: isig icanon echo"));
  EXPECT_EQ(tmux_->Format("#{cursor_flag}"), "1");
}

namespace {

class ReviewAtSize : public Interface, public ::testing::WithParamInterface<TermSize> {
 protected:
  // The lines of the screen, and the widest of them in cells.
  static std::vector<std::string> ScreenLines(const std::string& s) {
    std::vector<std::string> out;
    for (size_t start = 0; start <= s.size();) {
      size_t nl = s.find('\n', start);
      out.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    return out;
  }
  // The cells of a screen line (every character these screens hold is one cell wide, but for
  // the file icon, which is two).
  static int Cells(const std::string& line) {
    int n = 0;
    for (size_t i = 0; i < line.size(); ++i) n += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    size_t icons = 0;
    for (size_t at = line.find("📄"); at != std::string::npos; at = line.find("📄", at + 1)) ++icons;
    return n + static_cast<int>(icons);
  }
  // The row of the screen that holds `text`, or "".
  std::string Row(const std::string& text) {
    for (const std::string& line : ScreenLines(tmux_->Screen())) {
      if (line.find(text) != std::string::npos) return line;
    }
    return "";
  }
};

// A hunk that adds two lines above the context and edits one: each column numbers its own file.
std::string ActivitiesWithNumberedPatch() {
  std::string patch =
      "diff --git a/src/main.c b/src/main.c\n--- a/src/main.c\n+++ b/src/main.c\n@@ -1,6 +1,8 @@\n"
      " #include <stdio.h>\n+#include <string.h>\n+\n \n int main(void) {\n-  puts(\"hello\");\n+  puts(\"v1.0\");\n"
      "   return 0;\n }\n";
  nlohmann::json body = {{"activitySteps",
                          {{{"agentActivity", {{"planStepProgressUpdated", {{"planStepId", "1"}, {"cumulativePatch", {{"unidiff", patch}}}}}}}}}}};
  return body.dump();
}

}  // namespace

// remote show at the sizes people use: the new side's numbers are the new file's, the tree takes
// a quarter of a narrow window, t hides it, and the viewer spans the whole width.
TEST_P(ReviewAtSize, RemoteShowNumbersEachSideAndSpansTheWindow) {
  TermSize size = GetParam();
  std::string id = TaskId(kReviewedSession);
  sim_.AddFault({{"path", "/v1/rindle/tasks/" + id + "/activities"}, {"kind", "status"}, {"status", 200},
                 {"body", ActivitiesWithNumberedPatch()}, {"contentType", "application/json"}});
  StartAt(size, "remote show " + id);
  ASSERT_TRUE(Shows("📄 src/main.c │"));
  std::string row = Row("int main(void) {");
  EXPECT_NE(row.find("   3  int main(void) {"), std::string::npos) << row;
  EXPECT_NE(row.find("   5  int main(void) {"), std::string::npos) << row;
  row = Row("return 0;");
  EXPECT_NE(row.find("   5    return 0;"), std::string::npos) << row;
  EXPECT_NE(row.find("   7    return 0;"), std::string::npos) << row;
  EXPECT_NE(Row("   8  }"), "") << tmux_->Screen();
  EXPECT_EQ(Cells(Row("│ Session " + id + " ├")), size.width) << "the title's rule reaches the edge";
  // The tree's frame: a quarter of the width under 120 columns, 30 cells and its edges beyond.
  std::string top = ScreenLines(tmux_->Screen()).at(3);  // below the title's box
  int treeCells = Cells(top.substr(0, top.find("╮") + std::string("╮").size()));
  EXPECT_EQ(treeCells, size.width < 120 ? size.width / 4 + 2 : 35) << top;
  for (const std::string& line : ScreenLines(tmux_->Screen())) EXPECT_LE(Cells(line), size.width) << line;

  tmux_->Keys({"t"});
  ASSERT_TRUE(tmux_->WaitFor([](const std::string& s) { return s.find("Files Changed") == std::string::npos; }))
      << tmux_->Screen();
  EXPECT_NE(Row("   7    return 0;"), "");
  tmux_->Keys({"q"});
  ASSERT_TRUE(Shows("exit=0"));
}

// Opened from the session table, the viewer takes the whole window as remote show does.
TEST_P(ReviewAtSize, TheSessionTablesViewerSpansTheWindow) {
  TermSize size = GetParam();
  StartAt(size);
  ASSERT_TRUE(Shows("Upgrade flask"));
  tmux_->Literal("spinner");
  ASSERT_TRUE(tmux_->WaitFor([](const std::string& s) { return s.find("Upgrade flask") == std::string::npos; }));
  ASSERT_TRUE(OpenTheViewer());
  ASSERT_TRUE(Shows("📄 README.md │"));
  EXPECT_EQ(Cells(Row("│ Remote Changes")), size.width) << tmux_->Screen();
  EXPECT_EQ(Cells(Row("┤ ")), size.width) << "the footer's rule too";
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("task:open"));
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(Shows("enter: select session"));
  tmux_->Keys({"C-c"});
  ASSERT_TRUE(Shows("exit=0"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReviewAtSize, ::testing::Values(TermSize{80, 24}, TermSize{200, 60}), SizeName);
