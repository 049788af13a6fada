/*
 * Runs the local file actions against scratch directories and compares their messages, previews
 * and effects on disk. An action is built from a request record, may be asked for approval and a
 * preview, and is then executed; Execute here reads the writer's first state, and only after that
 * do the read, write and image actions give out their results. The preview matters beyond display:
 * it fixes the target that a later execution may write to. Relative paths depend on the process's
 * working directory and ~ on HOME, so scoped helpers switch these. Base64 decoding is checked here
 * as well.
 */
#include "flow/actions/file_actions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "flow/actions/base64.h"
#include "flow/actions/modify_file.h"
#include "flow/actions/search.h"
#include "fs/path.h"
#include "fs/fs_testing.h"
#include "styling/ansi.h"
#include "theme/render.h"

namespace flow = tolva::flow;
namespace actions = tolva::flow::actions;
namespace theme = tolva::theme;
using namespace tolva::testing;
using namespace std::chrono_literals;

namespace {

const theme::Theme& Theme() { return theme::DarkTheme(); }

// Makes `dir` the working directory until the end of the scope.
struct InDirectory {
  // The old directory is taken in the initializer, before the change. The working directory
  // belongs to the whole process, so the destructor has to restore it, or later tests would
  // resolve relative paths in a directory that may be gone.
  explicit InDirectory(const std::string& dir) : old(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(old); }
  std::filesystem::path old;
};

// The text of a rendered preview without its styling and the padding at the end of each line.
std::string Plain(std::string_view rendered) {
  std::string out;
  // Stripping comes first: padding spaces may stand before a colour reset, where they would not
  // yet be at the end of a line.
  for (char c : tolva::styling::Strip(rendered)) {
    if (c == '\n') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

template <typename A>
actions::ActionExecutionWriter::State Execute(A& action) {
  auto writer = action.Execute(tolva::base::Context(), 60s);
  return writer->Read();
}

}  // namespace

TEST(ReadFilesAction, ReadMissingAndUnreadableFiles) {
  TempDir tmp;
  WriteAll(tmp / "a.txt", "alpha\n");
  WriteAll(tmp / "secret", "x");
  ::chmod((tmp / "secret").c_str(), 0);
  // Mode 0 does not stop root, so the expected text differs by user instead of the test being
  // skipped.
  bool root = ::geteuid() == 0;  // root reads anything
  actions::ReadFilesAction action(flow::ReadFilesAction{{tmp / "a.txt", tmp / "missing.txt", tmp / "secret", tmp / "a.txt"}});

  auto st = Execute(action);
  EXPECT_TRUE(st.Done);
  EXPECT_FALSE(st.Err.has_value());
  // The / of TempDir binds tighter than +, so tmp / "a.txt" is joined to a path before the text
  // around it is added.
  std::string lines = "Read the content of " + tmp / "a.txt" + "\n" + "File '" + tmp / "missing.txt" + "' does not exist.\n";
  std::string secret_line = root ? "Read the content of " + tmp / "secret" + "\n"
                                 : "Error reading file '" + tmp / "secret" + "': open " + tmp / "secret" + ": Permission denied\n";
  std::string expected = lines + secret_line + "Read the content of " + tmp / "a.txt" + "\n";
  // Four paths give four lines, the repeated a.txt included; the text for the model below has
  // three entries.
  EXPECT_EQ(st.Output, expected);
  EXPECT_EQ(action.GetExecutionResult(), expected);

  // One entry per distinct path, with the content or the error text.
  std::string model = tmp / "a.txt" + "\nalpha\n\n" + tmp / "missing.txt" + "\nFile '" + tmp / "missing.txt" +
                      "' does not exist.\n\n" + tmp / "secret" + "\n" + (root ? std::string("x") : secret_line) + "\n";
  EXPECT_EQ(action.GetExecutionResultForModel(), model);
  EXPECT_EQ(action.Path2Content().size(), 3u);
}

TEST(ReadFilesAction, ADirectoryIsAReadError) {
  TempDir tmp;
  actions::ReadFilesAction action(flow::ReadFilesAction{{tmp.path()}});
  std::string line = "Error reading file '" + tmp.path() + "': " + tmp.path() + " is not a regular file\n";
  EXPECT_EQ(Execute(action).Output, line);
  EXPECT_EQ(action.GetExecutionResultForModel(), tmp.path() + "\n" + line + "\n");
}

// Only regular files are read, and only up to the cap: a FIFO must not block the conversation,
// a device must not fill the memory.
TEST(ReadFilesAction, OnlyRegularFilesUpToTheCap) {
  TempDir tmp;
  std::string fifo = tmp / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string big = tmp / "big";
  {
    std::ofstream out(big);
    out << std::string(static_cast<size_t>(tolva::fs::kMaxReadFileBytes) + 1, 'x');
  }
  // Opening a FIFO without a writer blocks, and /dev/zero has no end, so both have to be turned
  // down by their type before reading starts. The big file is one byte over the limit, the
  // smallest size that must fail.
  actions::ReadFilesAction action(flow::ReadFilesAction{{fifo, "/dev/zero", big}});
  std::string out = Execute(action).Output;
  EXPECT_EQ(out, "Error reading file '" + fifo + "': " + fifo + " is not a regular file\n"
                 "Error reading file '/dev/zero': /dev/zero is not a regular file\n"
                 "Error reading file '" + big + "': " + big + " is larger than the 8 MiB a file read may hold\n");
}

// One read gathers at most kMaxReadTotalBytes, and a file named twice under different spellings
// is read, counted and sent once.
TEST(ReadFilesAction, TotalCapCountsEachFileOnce) {
  TempDir tmp;
  std::string seven(7 << 20, 'x');
  WriteAll(tmp / "a", seven);
  WriteAll(tmp / "b", seven);
  WriteAll(tmp / "c", seven);
  std::filesystem::create_symlink(tmp / "a", tmp / "link");
  InDirectory cwd(tmp.path());
  // The sizes tell whether duplicates are counted: a and b make 14 MiB, which fits in 16, and c
  // would make 21. Were ./a and link counted again, the limit would already be passed at link and
  // b would be refused.
  actions::ReadFilesAction action(flow::ReadFilesAction{{"a", "./a", "link", "b", "c"}});
  EXPECT_EQ(Execute(action).Output,
            "Read the content of a\nRead the content of ./a\nRead the content of link\nRead the content of b\n"
            "Error reading file 'c': the files of one read may hold 16 MiB together\n");
  const auto& entries = action.Path2Content();
  // The entries go by spelling here, so five remain; the repeats carry a pointer to a instead of
  // its content.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].second.size(), seven.size());
  EXPECT_EQ(entries[1].second, "The same file as a; its content is given there.");
  EXPECT_EQ(entries[2].second, "The same file as a; its content is given there.");
  EXPECT_EQ(entries[3].second.size(), seven.size());
}

// Reading below the working directory is routine; anything outside it, also through a symbolic
// link, waits for the user's approval like a write.
TEST(ReadFilesAction, PathsOutsideTheWorkingDirectoryNeedApproval) {
  TempDir tree, elsewhere;
  WriteAll(elsewhere / "secret", "s");
  std::filesystem::create_directories(tree / "src");
  std::filesystem::create_symlink(elsewhere.path(), tree / "src/link");
  std::filesystem::create_symlink("/", tree / "root");
  InDirectory cwd(tree.path());
  // Paths are judged by where the kernel would end up, not by their text. root/../etc/passwd looks
  // like a file in the tree, but root leads to /, whose parent is / itself, so it means
  // /etc/passwd; src/link/.. is likewise the parent of the linked directory. A missing file
  // changes nothing: src/link/not/yet/there still leads outside.
  struct Case {
    std::vector<std::string> paths;
    bool approval;
  } cases[] = {
      {{"README.md", "src/a.c", "./src/../b"}, false},
      {{tree / "src/new/file.txt"}, false},
      {{"README.md", "../x"}, true},
      {{elsewhere / "secret"}, true},
      {{"src/link/secret"}, true},
      {{"src/link/not/yet/there"}, true},
      {{"/etc/passwd"}, true},
      {{"~/.ssh/id_ed25519"}, true},
      {{"root/../etc/passwd"}, true},
      {{"root/../proc/self/environ"}, true},
      {{"root/.."}, true},
      {{"src/link/.."}, true},
      // The kernel follows a process's links in /proc to what the process has, not by their text.
      {{"/proc/self/cwd/README.md"}, true},
      {{"/proc/self/root" + tree / "README.md"}, true},
  };
  for (const auto& c : cases) {
    actions::ReadFilesAction action(flow::ReadFilesAction{c.paths});
    EXPECT_EQ(action.NeedConfirmation(), c.approval) << c.paths.back();
    // The search takes one path, so the path that decides a case has to stand last in its list.
    actions::LocalSearchAction search(flow::LocalSearchAction{c.paths.back(), "x", 0});
    EXPECT_EQ(search.NeedConfirmation(), c.approval) << c.paths.back();
  }
}

TEST(ReadFilesAction, NoPathsGivesEmptyResults) {
  actions::ReadFilesAction action(flow::ReadFilesAction{});
  // Executing with nothing to read still counts as executed, so the getters below return empty
  // text rather than stopping the program.
  EXPECT_EQ(Execute(action).Output, "");
  EXPECT_EQ(action.GetExecutionResult(), "");
  EXPECT_EQ(action.GetExecutionResultForModel(), "");
}

TEST(ReadFilesAction, TildeMeansTheHomeDirectory) {
  TempDir home;
  ScopedEnv env("HOME", home.path());
  WriteAll(home / "notes.md", "# notes");
  actions::ReadFilesAction action(flow::ReadFilesAction{{"~/notes.md"}});
  // The path goes back as the agent wrote it; the home directory is not spelled out in either
  // text.
  EXPECT_EQ(Execute(action).Output, "Read the content of ~/notes.md\n");
  EXPECT_EQ(action.GetExecutionResultForModel(), "~/notes.md\n# notes\n");
}

TEST(ReadFilesAction, ContractValuesAndPreview) {
  actions::ReadFilesAction action(flow::ReadFilesAction{{"a.go", "b.go"}});
  EXPECT_EQ(action.ActionType(), "read_file_action");
  EXPECT_FALSE(action.NeedConfirmation());
  EXPECT_EQ(action.String(), "read_file_action: [a.go, b.go]");
  EXPECT_EQ(action.RenderExecutePreview(Theme(), 60), theme::RenderActionOutput("Reading the content of [a.go, b.go]", Theme(), 60));
}

TEST(WriteFileAction, CreatesReplacesAndReportsFailures) {
  TempDir tmp;
  WriteAll(tmp / "existing.sh", "old");
  ::chmod((tmp / "existing.sh").c_str(), 0750);
  struct Case {
    std::string path;
    std::string result;
  } cases[] = {
      {tmp / "new.txt", tmp / "new.txt" + " is created."},
      {tmp / "existing.sh", tmp / "existing.sh" + " is created."},
      {tmp / "no/such/dir/f.txt", "an error occured when creating the " + tmp / "no/such/dir/f.txt" + ", error: "},
  };
  for (const auto& c : cases) {
    actions::WriteFileAction action(flow::WriteFileAction{c.path, "fresh content\n"});
    auto st = Execute(action);
    EXPECT_TRUE(st.Done);
    // Compared as a prefix, because the failing case ends with the system's own error text.
    EXPECT_EQ(st.Output.rfind(c.result, 0), 0u) << st.Output;
    EXPECT_EQ(action.GetExecutionResult(), st.Output);
    EXPECT_EQ(action.GetExecutionResultForModel(), st.Output);
  }
  EXPECT_EQ(ReadAll(tmp / "new.txt"), "fresh content\n");
  // umask can be read only by setting it, so it is set to 0 and put back at once. A new file gets
  // 0644 less the mask's bits: with a mask of 077 that is 0600. The existing file keeps its mode,
  // 0750 here.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(tmp / "new.txt"), 0644u & ~mask);
  EXPECT_EQ(ReadAll(tmp / "existing.sh"), "fresh content\n");
  EXPECT_EQ(ModeOf(tmp / "existing.sh"), 0750u);
  EXPECT_FALSE(std::filesystem::exists(tmp / "no"));  // missing directories are not created
}

// The file is written in place: the user's read-only marking holds, the owner and the mode stay,
// and every message names the file rather than a hidden temporary one.
TEST(WriteFileAction, KeepsOwnerModeAndReadOnlyFiles) {
  TempDir tmp;
  std::string locked = tmp / "locked.txt";
  WriteAll(locked, "keep me\n");
  ::chmod(locked.c_str(), 0444);
  // The refusal is expected for root too, whom the kernel would let write to a 0444 file, so it
  // cannot be left to the open call alone.
  actions::WriteFileAction refused(flow::WriteFileAction{locked, "replaced\n"});
  EXPECT_EQ(Execute(refused).Output,
            "an error occured when creating the " + locked + ", error: open " + locked + ": Permission denied");
  EXPECT_EQ(ReadAll(locked), "keep me\n");
  EXPECT_EQ(ModeOf(locked), 0444u);

  std::string shared = tmp / "shared.txt";
  WriteAll(shared, "old\n");
  ::chmod(shared.c_str(), 0664);
  // A second name for the same inode: writing to a new file and renaming it over shared would
  // leave the old text under this name, which the check of its content would catch.
  std::string other_name = tmp / "hard link";
  ASSERT_EQ(::link(shared.c_str(), other_name.c_str()), 0);
  if (::geteuid() == 0) { ASSERT_EQ(::chown(shared.c_str(), 4321, 4321), 0); }
  struct stat before {};
  ASSERT_EQ(::stat(shared.c_str(), &before), 0);
  actions::WriteFileAction write(flow::WriteFileAction{shared, "new\n"});
  EXPECT_EQ(Execute(write).Output, shared + " is created.");
  struct stat after {};
  ASSERT_EQ(::stat(shared.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ModeOf(shared), 0664u);
  EXPECT_EQ(ReadAll(other_name), "new\n");

  std::string missing_dir = tmp / "no/such/dir/f.txt";
  actions::WriteFileAction nowhere(flow::WriteFileAction{missing_dir, "x"});
  std::string out = Execute(nowhere).Output;
  EXPECT_EQ(out, "an error occured when creating the " + missing_dir + ", error: open " + missing_dir +
                     ": No such file or directory");
  EXPECT_EQ(out.find(".tmp"), std::string::npos);
  for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
  }
}

TEST(WriteFileAction, TildePathLandsInTheHomeDirectory) {
  TempDir home;
  ScopedEnv env("HOME", home.path());
  actions::WriteFileAction action(flow::WriteFileAction{"~/out.txt", "hi"});
  EXPECT_EQ(Execute(action).Output, "~/out.txt is created.");
  EXPECT_EQ(ReadAll(home / "out.txt"), "hi");
}

TEST(WriteFileAction, ContractValuesAndPreview) {
  TempDir tmp;
  // An empty directory makes main.py a new file. The preview counts 17 bytes: 8, the line end, and
  // 8.
  InDirectory cwd(tmp.path());
  actions::WriteFileAction action(flow::WriteFileAction{"main.py", "print(1)\nprint(2)"});
  EXPECT_EQ(action.ActionType(), "create_file_action");
  EXPECT_TRUE(action.NeedConfirmation());
  EXPECT_EQ(action.String(), "create_file_action: main.py\nprint(1)\nprint(2)");
  // The preview gives the resolved path, so the expected one is made canonical in case the
  // temporary directory is itself reached through a link.
  std::string dir = std::filesystem::canonical(tmp.path()).string();
  EXPECT_EQ(action.RenderExecutePreview(Theme(), 90),
            theme::RenderActionOutput("About to create a new file main.py with content:\nWrites 17 bytes to " + dir +
                                          "/main.py, a new file.",
                                      Theme(), 90) +
                "\n" + theme::RenderAddedLines("print(1)\nprint(2)", Theme(), 90));
}

// The preview says where the bytes land once links are followed, and what they replace: an
// approved "new file" must never turn out to overwrite ~/.bashrc.
TEST(WriteFileAction, PreviewShowsWhatIsReplacedAndWhereLinksLead) {
  TempDir tmp;
  std::string dir = std::filesystem::canonical(tmp.path()).string();
  WriteAll(dir + "/old.txt", "12345");
  std::filesystem::create_directories(dir + "/sub");
  std::filesystem::create_symlink(dir + "/old.txt", dir + "/link");
  // Allows a path that reads as inside the directory but starts over at /: "root/../" plus dir
  // without its leading slash ends at dir itself, and the preview has to name the link on the way.
  std::filesystem::create_symlink("/", dir + "/root");
  InDirectory cwd(dir);
  struct Case {
    std::string path;
    std::string heading;
  } cases[] = {
      {"new.txt", "About to create a new file new.txt with content:\nWrites 2 bytes to " + dir + "/new.txt, a new file."},
      {"old.txt", "About to replace the existing file old.txt with content:\nWrites 2 bytes to " + dir +
                      "/old.txt, replacing the existing file of 5 bytes."},
      {"link", "About to replace the existing file link with content:\n" + dir + "/link is a symbolic link to " + dir +
                   "/old.txt.\nWrites 2 bytes to " + dir + "/old.txt, replacing the existing file of 5 bytes."},
      {"root/../" + dir.substr(1) + "/fresh", "About to create a new file root/../" + dir.substr(1) +
                                                  "/fresh with content:\n" + dir + "/root is a symbolic link to /.\n"
                                                  "Writes 2 bytes to " + dir + "/fresh, a new file."},
      {"sub", "About to write to sub with content:\n" + dir + "/sub is not a regular file; the write will fail."},
      {"old.txt/x", "About to create a new file old.txt/x with content:\nold.txt/x cannot be written: lstat " + dir +
                        "/old.txt: Not a directory."},
  };
  for (const auto& c : cases) {
    actions::WriteFileAction action(flow::WriteFileAction{c.path, "hi"});
    std::string shown = Plain(action.RenderExecutePreview(Theme(), 400));
    // Cuts off the last line, which is the content "hi" and not part of the heading. The width of
    // 400 keeps the long paths from being wrapped.
    EXPECT_EQ(shown.substr(0, shown.rfind('\n')),
              c.heading)
        << c.path;
  }
}

// What was approved is where the write goes: a link on the way swapped after the preview (by a
// command approved before, say) makes the write, the change and the picture refuse, and nothing
// lands at either end of the link. Unchanged, the same actions go ahead.
TEST(WriteFileAction, ATargetThatChangedAfterThePreviewIsNotWritten) {
  TempDir tmp;
  std::string dir = std::filesystem::canonical(tmp.path()).string();
  // Both files hold the same text, so the replacement of "old" would work on either one; only the
  // comparison of targets can stop it.
  WriteAll(dir + "/shown.txt", "old text");
  WriteAll(dir + "/other.txt", "old text");
  InDirectory cwd(dir);
  std::vector<std::unique_ptr<actions::Action>> made;
  made.push_back(std::make_unique<actions::WriteFileAction>(flow::WriteFileAction{"link", "new"}));
  made.push_back(std::make_unique<actions::ModifyFileAction>(flow::ModifyFileAction{"link", {{"old", "new"}}}));
  made.push_back(std::make_unique<actions::CreateImageAction>(flow::CreateImageAction{"cat", "link", "bmV3"}));
  for (auto& action : made) {
    SCOPED_TRACE(action->ActionType());
    // On the first round there is nothing to remove, which std::filesystem::remove reports as
    // false and not as an error; later rounds clear the link of the round before.
    std::filesystem::remove(dir + "/link");
    std::filesystem::create_symlink(dir + "/shown.txt", dir + "/link");
    (void)action->RenderExecutePreview(Theme(), 200);
    // The swap falls between preview and execution. The preview has noted shown.txt as the target,
    // and execution resolves the link again and finds other.txt.
    std::filesystem::remove(dir + "/link");
    std::filesystem::create_symlink(dir + "/other.txt", dir + "/link");
    auto writer = action->Execute(tolva::base::Context(), std::chrono::seconds(1));
    EXPECT_EQ(writer->Read().Output, "The target changed after it was shown: link led to " + dir + "/shown.txt and now leads to " +
                                         dir + "/other.txt; nothing was written.");
    EXPECT_EQ(ReadAll(dir + "/shown.txt"), "old text");
    EXPECT_EQ(ReadAll(dir + "/other.txt"), "old text");
  }
  // The loop left link leading to other.txt. Preview and execution now agree, so the write goes
  // through.
  actions::WriteFileAction kept(flow::WriteFileAction{"link", "new"});
  (void)kept.RenderExecutePreview(Theme(), 200);
  (void)kept.Execute(tolva::base::Context(), std::chrono::seconds(1));
  EXPECT_EQ(ReadAll(dir + "/other.txt"), "new") << "the link did not change after this preview";
}

TEST(CreateImageAction, WritesDecodedBytesOrReportsWhyNot) {
  TempDir tmp;
  struct Case {
    const char* name;
    std::string image;
    std::string path;
    std::string result;
    std::optional<std::string> written;  // nullopt: no file
  } cases[] = {
      {"valid", "iVBORw0KGgo=", tmp / "a.png", "An image is created at " + tmp / "a.png", std::string("\x89PNG\r\n\x1a\n", 8)},
      {"empty", "", tmp / "b.png", "Failed to generate image", std::nullopt},
      {"not base64", "not base64!", tmp / "c.png", "illegal base64 data at input byte 3", std::nullopt},
      {"missing directory", "aGk=", tmp / "none/d.png", "failed to write image ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    actions::CreateImageAction action(flow::CreateImageAction{"a picture", c.path, c.image});
    auto st = Execute(action);
    EXPECT_TRUE(st.Done);
    // The byte number in the decoding error counts from 0: in "not base64!" the space at 3 is the
    // first character outside the alphabet.
    EXPECT_EQ(st.Output.rfind(c.result, 0), 0u) << st.Output;
    EXPECT_EQ(action.GetExecutionResultForModel(), st.Output);
    EXPECT_EQ(action.Image, "");  // dropped once used
    EXPECT_EQ(std::filesystem::exists(c.path), c.written.has_value());
    if (c.written) { EXPECT_EQ(ReadAll(c.path), *c.written); }
  }
}

TEST(CreateImageAction, ContractValuesAndPreview) {
  TempDir home;
  std::string dir = std::filesystem::canonical(home.path()).string();
  ScopedEnv env("HOME", dir);
  // 21 bytes with the line end: "export " is 7, "PATH=" 5, "/usr/bin" 8 and the newline 1; the
  // preview below has to give this size.
  WriteAll(dir + "/.bashrc", "export PATH=/usr/bin\n");
  actions::CreateImageAction action(flow::CreateImageAction{"a red fox", "fox.png", "aGk="});
  EXPECT_EQ(action.ActionType(), "create_image_action");
  EXPECT_TRUE(action.NeedConfirmation());
  EXPECT_EQ(action.String(), "create_image_action: a red fox");
  struct Case {
    std::string path, image, where;
  } cases[] = {
      {"~/.bashrc", "aGk=", "Writes 2 bytes to " + dir + "/.bashrc, replacing the existing file of 21 bytes."},
      {"~/cat.png", "aGk=", "Writes 2 bytes to " + dir + "/cat.png, a new file."},
      {"~/cat.png", "", "There is no image data: nothing will be written."},
      {"~/cat.png", "not base64!", "The image data is not valid Base64: nothing will be written."},
  };
  for (const auto& c : cases) {
    // The image is only previewed and not executed, so .bashrc keeps its content. The size shown
    // is that of the decoded data, not of the text: the four characters "aGk=" make 2 bytes.
    actions::CreateImageAction image(flow::CreateImageAction{"a small cat", c.path, c.image});
    EXPECT_EQ(image.RenderExecutePreview(Theme(), 400),
              theme::RenderActionOutput("About to generate image based on the description:\na small cat\n" + c.where,
                                        Theme(), 400))
        << c.path << " " << c.image;
  }
}

TEST(DecodeBase64, StandardAlphabetWithPadding) {
  struct Case {
    std::string in;
    std::optional<std::string> out;  // nullopt: the error below
    // Where the offset points depends on the mistake: at the = that comes too early in "a===" (1),
    // just past the finished padding in "aGk=aGk=" (4), at the end of the input in "aA=", which
    // lacks its second = (3), and at the start of the incomplete group in "aGk" (0). The
    // characters - and _ of the URL alphabet are refused.
    std::string err;
  } cases[] = {
      {"", "", ""},
      {"aGk=", "hi", ""},
      {"aGVsbG8=", "hello", ""},
      {"aGVs\r\nbG8h", "hello!", ""},
      {"+/+/", std::string("\xfb\xff\xbf", 3), ""},
      {"aGk", std::nullopt, "illegal base64 data at input byte 0"},
      {"aG=k", std::nullopt, "illegal base64 data at input byte 2"},
      {"a===", std::nullopt, "illegal base64 data at input byte 1"},
      {"aGk=aGk=", std::nullopt, "illegal base64 data at input byte 4"},
      {"aA=", std::nullopt, "illegal base64 data at input byte 3"},
      {"aGk_", std::nullopt, "illegal base64 data at input byte 3"},
      {"-_-_", std::nullopt, "illegal base64 data at input byte 0"},
  };
  for (const auto& c : cases) {
    auto got = actions::DecodeBase64(c.in);
    if (c.out) {
      ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().message();
      EXPECT_EQ(*got, *c.out) << c.in;
    } else {
      ASSERT_FALSE(got.has_value()) << c.in;
      EXPECT_EQ(got.error().message(), c.err) << c.in;
    }
  }
}

TEST(RealtimeKnowledgeAction, ShowsTheSummaryWithFixedResults) {
  actions::RealtimeKnowledgeAction action("rust release", "1.80 is out");
  EXPECT_EQ(action.ActionType(), "realtime_knowledge_action");
  EXPECT_FALSE(action.NeedConfirmation());
  EXPECT_EQ(action.RenderExecutePreview(Theme(), 80), "");
  EXPECT_EQ(action.String(), "realtime_knowledge_action: rust release");
  // Both results work before execution.
  EXPECT_EQ(action.GetExecutionResult(), "Searching based on the query:\nrust release");
  EXPECT_EQ(action.GetExecutionResultForModel(), "The knowledge has been presented to the user.");
  auto st = Execute(action);
  EXPECT_TRUE(st.Done);
  EXPECT_EQ(st.Output, "1.80 is out");
}

// What the user is shown after an action quotes the agent (its summary, the paths it named):
// no colour, title or key-mode sequence of the agent's reaches the terminal.
TEST(RealtimeKnowledgeAction, TheSummaryShowsWithoutTheAgentsSequences) {
  actions::RealtimeKnowledgeAction action("q", "1.80 \x1b[31mis\x1b[0m out\x1b]0;x\x07\x1b[>4;2m\n\tnow\r");
  // The colour codes, the title sequence up to its bell, the key-mode sequence and the carriage
  // return go; the line feed and the tab stay, since they lay out the text.
  EXPECT_EQ(Execute(action).Output, "1.80 is out\n\tnow");
}

TEST(ActionResultsDeathTest, AskingBeforeExecutionStopsTheProgram) {
  // The threadsafe style starts the test program anew for the child instead of only forking it,
  // which avoids trouble with threads already running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  actions::ReadFilesAction read(flow::ReadFilesAction{{"a"}});
  actions::WriteFileAction write(flow::WriteFileAction{"a", "b"});
  actions::CreateImageAction image(flow::CreateImageAction{"d", "p", ""});
  // The getter ends the whole process, so EXPECT_DEATH runs the call in a child and looks for the
  // message on its standard error.
  EXPECT_DEATH(read.GetExecutionResult(), "Tries to fetch execution result without executing it");
  EXPECT_DEATH(read.GetExecutionResultForModel(), "Tries to fetch execution result without executing it");
  EXPECT_DEATH(write.GetExecutionResultForModel(), "Tries to fetch execution result without executing it");
  EXPECT_DEATH(image.GetExecutionResult(), "Tries to fetch execution result without executing it");
}
