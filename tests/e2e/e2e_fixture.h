// A signed-in user with a fresh home directory, a local service, and the real binary.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/sim_process.h"
#include "testing/process.h"
#include "testing/temp_dir.h"

namespace tolva::e2e {

class E2E : public ::testing::Test {
 protected:
  E2E();

  // Runs tolva with `args` in `cwd` (default: the home directory), `input` on standard input.
  testing::ProcessResult Tolva(const std::vector<std::string>& args, const std::string& cwd = "",
                               const std::string& input = "");
  // Runs git in `cwd`; fails the test when git fails.
  std::string Git(const std::vector<std::string>& args, const std::string& cwd);
  // Clones owner/name from the local code host into `dir` (relative to home).
  std::filesystem::path Clone(const std::string& full_name, const std::string& dir);

  // The stored sign-in is removed: every service call then fails as signed out.
  void SignOut();
  // Tasks the service has for the signed-in account, newest first.
  std::vector<nlohmann::json> Tasks();
  // The id of the first task whose description contains `text`.
  std::string TaskId(const std::string& text);
  // The next request for the session's activities is answered with one step carrying `patch`.
  void ServePatch(const std::string& id, const std::string& patch);

  sim::testing::SimProcess sim_;
  testing::ScratchDir home_;
  std::string token_;
};

}  // namespace tolva::e2e
