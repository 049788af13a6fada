/*
 * Puts small shell scripts named like browser openers into a temporary directory, points PATH at
 * it and calls OpenBrowser. The scripts' exit status, or the arguments they record, show which
 * opener ran and what it was given.
 */
#include "fs/browser.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fs/process_testing.h"

namespace fs = tolva::fs;
using namespace tolva::testing;

namespace {
void WriteScript(const std::string& path, const std::string& body) {
  WriteAll(path, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}
}  // namespace

TEST(OpenBrowser, RunsTheFirstOpenerFoundWithTheUrlAsOneArgument) {
  TempDir bin;
  std::string log = bin / "args";
  // Each argument is logged with a bar after it, so a URL split at its space would show an extra
  // bar.
  WriteScript(bin / "x-www-browser", "printf '%s|' \"$@\" > '" + log + "'; echo noise on stdout\n");
  ScopedEnv path("PATH", bin.path());  // printf and echo are shell built-ins
  auto st = fs::OpenBrowser("http://127.0.0.1:1/session/a b?x=1&y=$(id)");
  EXPECT_TRUE(st.has_value());
  EXPECT_EQ(ReadAll(log), "http://127.0.0.1:1/session/a b?x=1&y=$(id)|");
}

TEST(OpenBrowser, PrefersXdgOpenAndReportsItsFailure) {
  TempDir bin;
  WriteScript(bin / "xdg-open", "exit 4\n");
  // This opener would succeed, so the error expected below also proves that a failing xdg-open is
  // not followed by a second try.
  WriteScript(bin / "www-browser", "exit 0\n");
  ScopedEnv path("PATH", bin.path());
  auto st = fs::OpenBrowser("http://example.invalid/");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "exit status 4");
}

TEST(OpenBrowser, NoOpenerFound) {
  TempDir empty;
  ScopedEnv path("PATH", empty.path());
  auto st = fs::OpenBrowser("http://example.invalid/");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "xdg-open, x-www-browser, www-browser not found");
}

TEST(OpenBrowser, ReturnsWhenTheOpenerExitsEvenIfTheBrowserKeepsRunning) {
  AdoptOrphans();
  TempDir bin;
  std::string pid_file = bin / "browser-pid";
  // Like a browser started by the opener: it inherits standard output and outlives the opener.
  WriteScript(bin / "xdg-open", "sleep 1000 & echo $! > '" + pid_file + "'\n");
  // The script needs sleep, which is a program and not a shell built-in, so the system directories
  // follow.
  ScopedEnv path("PATH", bin.path() + ":/usr/bin:/bin");
  // Waiting for end of file on the inherited output would block here until the sleep ends.
  EXPECT_TRUE(fs::OpenBrowser("http://example.invalid/").has_value());
  pid_t browser = std::stoi(WaitForLine(pid_file));
  ::kill(browser, SIGKILL);
  EXPECT_TRUE(ProcessGone(browser));
}
