// A ProcessRunner that runs nothing: each call must match a scripted answer, in any order, and
// is recorded. A call nothing was scripted for fails the test, and so does a scripted answer
// that is still unused when the fake goes away.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "fs/runner.h"

namespace tolva::testing {

class FakeRunner final : public fs::ProcessRunner {
 public:
  struct Call {
    std::vector<std::string> argv;
    std::string dir;
    std::string stdinData;
  };

  ~FakeRunner() override {
    for (const auto& s : stubs_) {
      if (!s.used) ADD_FAILURE() << "a scripted command never ran: " << Join(s.argv);
    }
  }

  // Answers the first unused call whose argv equals `argv` with `out`.
  void On(std::vector<std::string> argv, fs::CommandOutput out) {
    std::lock_guard lock(mu_);
    stubs_.push_back(Stub{std::move(argv), std::move(out), false});
  }

  fs::CommandOutput Run(const base::Context&, const std::vector<std::string>& argv, const fs::RunOptions& opts) override {
    std::lock_guard lock(mu_);
    calls_.push_back(Call{argv, opts.dir, opts.stdinData.value_or("")});
    for (auto& s : stubs_) {
      if (!s.used && s.argv == argv) {
        s.used = true;
        return s.out;
      }
    }
    ADD_FAILURE() << "unexpected command: " << Join(argv);
    fs::CommandOutput out;
    out.Err = base::Error("unexpected command in a test");
    return out;
  }

  std::vector<Call> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

  static fs::CommandOutput Ok(std::string stdoutText = {}) {
    fs::CommandOutput out;
    out.Stdout = std::move(stdoutText);
    out.ExitCode = 0;
    return out;
  }
  static fs::CommandOutput Failed(int code, std::string stderrText) {
    fs::CommandOutput out;
    out.Stderr = std::move(stderrText);
    out.ExitCode = code;
    out.Err = base::Error("exit status " + std::to_string(code));
    return out;
  }

 private:
  struct Stub {
    std::vector<std::string> argv;
    fs::CommandOutput out;
    bool used;
  };
  static std::string Join(const std::vector<std::string>& argv) {
    std::string s;
    for (const auto& a : argv) s += (s.empty() ? "" : " ") + a;
    return s;
  }

  mutable std::mutex mu_;
  std::vector<Stub> stubs_;
  std::vector<Call> calls_;
};

}  // namespace tolva::testing
