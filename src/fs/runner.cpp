#include "fs/runner.h"

namespace tolva::fs {
namespace {

class Real final : public ProcessRunner {
 public:
  CommandOutput Run(const base::Context& ctx, const std::vector<std::string>& argv, const RunOptions& opts) override {
    return fs::Run(ctx, argv, opts);
  }
};

}  // namespace

ProcessRunner& RealRunner() {
  static auto* runner = new Real();  // never destroyed: background tasks may run during exit
  return *runner;
}

}  // namespace tolva::fs
