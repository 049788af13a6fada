#include "term/program.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <exception>
#include <condition_variable>
#include <map>
#include <mutex>

#include "base/log.h"
#include "term/effects.h"
#include "term/input_reader.h"
#include "term/mailbox.h"
#include "term/renderer.h"
#include "term/signals.h"
#include "term/tty.h"
#include "term/worker_pool.h"

namespace tolva::term {
namespace {

// Stops the loop from outside the model: a signal, or a command that threw.
struct StopMsg {
  bool failed = false;
  std::string why;
  const char* kind = "";
};

}  // namespace

struct Program::State final : Effects {
  State(Model& m, ProgramOptions o) : model(m), options(std::move(o)), renderer(options.output, options.fps) {}

  void Exec(Cmd cmd) {
    if (!cmd) return;
    pool->Submit([this, cmd = std::move(cmd)] { Deliver(RunCommand(cmd)); });
  }

  Msg RunCommand(const Cmd& cmd) {
    detail::SetCommandContext(&context);
    Msg m;
    try {
      m = cmd();
    } catch (const std::exception& e) {
      m = StopMsg{true, std::string("a command failed: ") + e.what()};
    } catch (...) {
      m = StopMsg{true, "a command failed"};
    }
    detail::SetCommandContext(nullptr);
    return m;
  }

  // A sequence runs on one worker, one command at a time.
  class WorkerSteps final : public SequenceSteps {
   public:
    explicit WorkerSteps(State& s) : s_(s) {}
    Msg Run(const Cmd& cmd) override { return s_.RunCommand(cmd); }
    void RunBatch(const std::vector<Cmd>& cmds) override { s_.RunBatchAndWait(cmds); }
    void After(const TimerMsg& timer, std::vector<Cmd> rest) override {
      // The rest of the sequence waits for the timer, so here a worker does wait.
      if (s_.context.waitFor(timer.after)) return;
      Deliver(timer.fn(std::chrono::system_clock::now()));
      StepSequence(rest, *this);
    }
    void Deliver(Msg m) override { s_.Deliver(std::move(m)); }
    bool Stopped() const override { return s_.context.done(); }

   private:
    State& s_;
  };

  // Posts a command's message; a sequence runs here, on this worker.
  void Deliver(Msg m) {
    if (const auto* seq = m.as<SequenceMsg>()) {
      WorkerSteps steps(*this);
      StepSequence(seq->cmds, steps);
      return;
    }
    if (m) mailbox.Post(std::move(m));
  }

  void RunBatchAndWait(const std::vector<Cmd>& cmds) {
    struct Pending {
      std::mutex mu;
      std::condition_variable cv;
      size_t left;
    };
    auto pending = std::make_shared<Pending>();
    pending->left = cmds.size();
    auto finishOne = [pending] {
      {
        std::lock_guard lock(pending->mu);
        --pending->left;
      }
      pending->cv.notify_all();
    };
    for (const Cmd& c : cmds) {
      pool->Submit([this, c, finishOne] {
        if (c) Deliver(RunCommand(c));
        finishOne();
      });
    }
    // Work still queued when the program stops never runs: stop waiting with the program.
    auto wake = context.onDone([pending] {
      std::lock_guard lock(pending->mu);
      pending->cv.notify_all();
    });
    std::unique_lock lock(pending->mu);
    pending->cv.wait(lock, [&] { return pending->left == 0 || context.done(); });
  }

  // The program's own messages, on the loop thread.
  void Start(const Cmd& cmd) override { Exec(cmd); }
  void StartSequence(const std::vector<Cmd>& cmds) override {
    pool->Submit([this, cmds] { Deliver(SequenceMsg{cmds}); });
  }
  void SetTimer(const TimerMsg& timer) override {
    timers.emplace(std::chrono::steady_clock::now() + timer.after, timer.fn);
  }
  void Print(const std::string& text) override { renderer.Println(text); }
  void EnterAltScreen() override { renderer.EnterAltScreen(); }
  void ExitAltScreen() override { renderer.ExitAltScreen(); }
  void ClearScreen() override { renderer.ClearScreen(); }
  void Bell() override { renderer.Bell(); }

  void OnSignal(int signo) {
    if (signo == SIGWINCH) {
      if (auto size = TerminalSize(options.output)) mailbox.Post(*size);
      return;
    }
    if (signo == SIGINT) {
      mailbox.Post(StopMsg{true, "program was interrupted", kInterruptedKind});
    } else {
      mailbox.Post(StopMsg{false});
    }
  }

  // Gives one message to the program or the model; false once the program is to stop.
  bool Dispatch(const Msg& m, base::Status& result) {
    if (base::log::Enabled(base::log::Level::Debug)) base::log::Debug("term message", "type", m.TypeName());
    if (m.is<QuitMsg>()) return false;
    if (auto* stop = m.as<StopMsg>()) {
      if (stop->failed) result = base::Fail(stop->why, stop->kind);
      return false;
    }
    if (HandleOwn(m, *this)) return true;
    if (auto* size = m.as<WindowSizeMsg>()) renderer.Resize(size->Width, size->Height);
    Exec(model.Update(m));
    renderer.Write(model.View());
    return true;
  }

  // The loop sleeps until a message arrives or the earliest timer is due, whichever is first.
  // `sizeQueued`: a size message waits in the mailbox. It then comes first and draws the first
  // frame; drawn before it, at no size, a frame would only be cleared away (and, inline, left in
  // the terminal's scrollback).
  base::Status Loop(bool sizeQueued) {
    base::Status result;
    Exec(model.Init());
    if (!sizeQueued) renderer.Write(model.View());
    for (;;) {
      while (!timers.empty() && timers.begin()->first <= std::chrono::steady_clock::now()) {
        auto fn = std::move(timers.begin()->second);
        timers.erase(timers.begin());
        if (Msg due = fn(std::chrono::system_clock::now()); due && !Dispatch(due, result)) return result;
      }
      std::optional<std::chrono::steady_clock::time_point> next;
      if (!timers.empty()) next = timers.begin()->first;
      bool closed = false;
      auto m = mailbox.TakeUntil(next, closed);
      if (closed) return result;
      if (m && !Dispatch(*m, result)) return result;
    }
  }

  Model& model;
  ProgramOptions options;
  Mailbox mailbox;
  // Timers by due time; equal times keep the order they were set in. Loop thread only.
  std::multimap<std::chrono::steady_clock::time_point, std::function<Msg(std::chrono::system_clock::time_point)>> timers;
  base::Context context = base::Context::WithCancel(base::Context::Background());
  std::unique_ptr<WorkerPool> pool = std::make_unique<WorkerPool>();
  Renderer renderer;
  InputReader reader;
  SignalWatcher signals;
  RawMode raw;
  std::atomic<bool> started{false};
};

Program::Program(Model& model, ProgramOptions options) : state_(std::make_unique<State>(model, std::move(options))) {}

Program::~Program() = default;

void Program::Send(Msg msg) { state_->mailbox.Post(std::move(msg)); }

base::Status Program::Run() {
  State& s = *state_;
  if (s.started.exchange(true)) return base::Fail("the program has already run");
  const ProgramOptions& o = s.options;
  if (o.input >= 0 && isatty(o.input)) {
    if (auto st = s.raw.Enter(o.input); !st) return st;
  }
  if (o.catchSignals) {
    restore::Arm(o.input, s.raw.active() ? &s.raw.saved() : nullptr, o.output);
    if (auto st = s.signals.Start([&s](int signo) { s.OnSignal(signo); }); !st) {
      s.raw.Restore();
      restore::Disarm();
      return st;
    }
  }
  s.renderer.Start();
  if (o.altScreen) s.renderer.EnterAltScreen();
  std::optional<WindowSizeMsg> size = TerminalSize(o.output);
  if (!size) size = o.size;
  if (size) {
    s.renderer.Resize(size->Width, size->Height);
    s.mailbox.Post(*size);
  }
  if (o.input >= 0) s.reader.Start(o.input, o.escTimeout, [&s](KeyMsg key) { s.mailbox.Post(std::move(key)); });

  base::Status result;
  // Update and Init run here: what they start takes its context from the program's.
  detail::SetCommandContext(&s.context);
  try {
    result = s.Loop(size.has_value());
  } catch (const std::exception& e) {
    result = base::Fail(std::string("program failed: ") + e.what());
  } catch (...) {
    result = base::Fail("program failed");
  }

  detail::SetCommandContext(nullptr);
  s.context.cancel();
  s.mailbox.Close();
  s.reader.Stop();
  s.renderer.Stop();
  s.raw.Restore();
  s.signals.Stop();
  restore::Disarm();
  // Last: commands still running are told to stop through their context and waited for.
  s.pool.reset();
  return result;
}

}  // namespace tolva::term
