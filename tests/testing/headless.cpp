/*
 * Drives a model synchronously, without a terminal and on a clock that moves only when told.
 * Messages wait in queue_; Drain passes them to Update one by one, and the command that comes back
 * runs at once unless Hold keeps it in held_. Handle sorts what a command returns: a quit ends the
 * run, messages HandleOwn takes go no further, and the others join the queue. Timers sleep in
 * timers_ until Advance or RunTimers brings now_ to their time.
 */
#include "testing/headless.h"

#include <array>
#include <stdexcept>

#include "styling/ansi.h"
#include "term/commands.h"

namespace tolva::testing {
namespace {

bool IsNamedKey(std::string_view name) {
  static constexpr std::array kNames = {
      "enter", "esc", "tab", "backspace", "delete", "insert", "up", "down", "left", "right", "home",
      "end", "pgup", "pgdown", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
  for (const char* n : kNames) {
    if (name == n) return true;
  }
  // No "alt+" here: KeyNamed has already stripped it, so "alt+ctrl+c" arrives as "ctrl+c".
  return name.starts_with("ctrl+") || name.starts_with("shift+");
}

size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xe) return 3;
  if ((lead >> 3) == 0x1e) return 4;
  // A stray continuation byte counts as one, so Type still moves forward.
  return 1;
}

}  // namespace

std::string TrimLines(std::string_view text) {
  std::string out;
  for (;;) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    out += line;
    if (nl == std::string_view::npos) return out;
    out += '\n';
    text.remove_prefix(nl + 1);
  }
}

term::KeyMsg KeyNamed(std::string_view name) {
  bool alt = false;
  // The size check leaves a bare "alt+" as plain text instead of an alt key with an empty name.
  if (name.size() > 4 && name.starts_with("alt+")) {
    alt = true;
    name.remove_prefix(4);
  }
  if (IsNamedKey(name)) return term::NamedKey(std::string(name), alt);
  return term::RuneKey(std::string(name), alt);
}

Headless::Headless(term::Model& model, SystemTime start)
    : model_(model), start_(start), context_(base::Context::WithCancel(base::Context::Background())) {
  // As in the program, the model and its commands share one context that ends with the run.
  term::detail::SetCommandContext(&context_);
}

Headless::~Headless() {
  // The registered pointer refers to a member, so it must be cleared before this object is gone.
  context_.cancel();
  term::detail::SetCommandContext(nullptr);
}

Headless::SystemTime Headless::DefaultStart() {
  return std::chrono::sys_days{std::chrono::year{2026} / 1 / 2} + std::chrono::hours(15) + std::chrono::minutes(4);
}

Headless& Headless::Init() {
  // Run directly, so Hold doesn't catch this command; only those returned by Update can be held.
  RunCmd(model_.Init());
  Drain();
  return *this;
}

Headless& Headless::Send(term::Msg msg) {
  queue_.push_back(std::move(msg));
  Drain();
  return *this;
}

Headless& Headless::Key(std::string_view name) { return Send(KeyNamed(name)); }

Headless& Headless::Type(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = std::min(Utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
    Send(term::RuneKey(std::string(text.substr(i, n))));
    i += n;
  }
  return *this;
}

Headless& Headless::Paste(std::string_view text) {
  term::KeyMsg k = term::RuneKey(std::string(text));
  k.Paste = true;
  return Send(k);
}

Headless& Headless::Resize(int width, int height) { return Send(term::WindowSizeMsg{width, height}); }

Headless& Headless::Hold(std::string_view messageType) {
  holding_ = true;
  holdType_ = messageType;
  return *this;
}

Headless& Headless::Release() {
  // Cleared first, so commands that follow from the released ones run instead of being held again.
  holding_ = false;
  std::vector<term::Cmd> cmds = std::move(held_);
  held_.clear();
  for (const term::Cmd& c : cmds) RunCmd(c);
  Drain();
  return *this;
}

// Holding stays on: a matching command produced by the delivered message goes to the back of
// held_.
Headless& Headless::ReleaseOne() {
  if (held_.empty()) return *this;
  term::Cmd cmd = std::move(held_.front());
  held_.erase(held_.begin());
  RunCmd(cmd);
  Drain();
  return *this;
}

Headless& Headless::Advance(std::chrono::nanoseconds step) {
  // Taken before RunTimers moves now_. Advancing 100ms from 0 with a timer at 30ms fires it at 30;
  // if the model then sets one for 50ms, that fires at 80, and the clock ends at 100.
  auto end = now_ + step;
  RunTimers(step);
  now_ = end;
  return *this;
}

// Unlike Advance, leaves the clock at the last timer fired, not at the limit.
Headless& Headless::RunTimers(std::chrono::nanoseconds limit) {
  auto end = now_ + limit;
  while (!quit_ && !timers_.empty() && timers_.begin()->first <= end) {
    now_ = timers_.begin()->first;
    FireDue();
  }
  return *this;
}

void Headless::FireDue() {
  while (!quit_ && !timers_.empty() && timers_.begin()->first <= now_) {
    Timer t = std::move(timers_.begin()->second);
    timers_.erase(timers_.begin());
    Handle(t.fn(start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(now_)));
    term::StepSequence(t.then, *this);
    Drain();
  }
}

std::string Headless::View() const { return styling::Strip(model_.View()); }
std::string Headless::StyledView() const { return model_.View(); }

std::string Headless::PrintedText() const {
  std::string out;
  for (size_t i = 0; i < printed_.size(); ++i) {
    if (i) out += '\n';
    out += printed_[i];
  }
  return out;
}

void Headless::RunCmd(const term::Cmd& cmd) {
  if (!cmd || quit_) return;
  Handle(cmd());
}

// What the program would do with a command's message.
void Headless::Handle(term::Msg m) {
  if (!m || quit_) return;
  if (m.is<term::QuitMsg>()) {
    quit_ = true;
    events_.push_back("quit");
    queue_.clear();
    context_.cancel();  // as the program ends what its model started once it stops
  } else if (!term::HandleOwn(m, *this)) {
    // Queued rather than delivered here, so Update is never entered from inside a command's
    // handling.
    queue_.push_back(std::move(m));
  }
}

void Headless::SetTimer(const term::TimerMsg& timer) { timers_.emplace(now_ + timer.after, Timer{timer.fn, {}}); }

void Headless::Print(const std::string& text) {
  std::string_view rest = text;
  for (;;) {
    size_t nl = rest.find('\n');
    printed_.emplace_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
}

void Headless::EnterAltScreen() {
  alt_ = true;
  events_.push_back("enter-alt-screen");
}

void Headless::ExitAltScreen() {
  alt_ = false;
  events_.push_back("exit-alt-screen");
}

void Headless::RunBatch(const std::vector<term::Cmd>& cmds) {
  for (const term::Cmd& c : cmds) RunCmd(c);
}

// The remaining commands travel with the timer, and FireDue resumes them only once it has fired.
void Headless::After(const term::TimerMsg& timer, std::vector<term::Cmd> rest) {
  timers_.emplace(now_ + timer.after, Timer{timer.fn, std::move(rest)});
}

// Messages reach the model one at a time, in the order they were produced.
void Headless::Drain() {
  // A nested call returns at once; the outer loop delivers whatever was queued meanwhile, keeping
  // the order.
  if (draining_) return;
  draining_ = true;
  while (!queue_.empty() && !quit_) {
    term::Msg m = std::move(queue_.front());
    queue_.pop_front();
    delivered_.push_back(m.TypeName());
    term::Cmd cmd = model_.Update(m);
    // An empty holdType_ matches every message; otherwise only commands answering that type are
    // held.
    if (holding_ && (holdType_.empty() || holdType_ == delivered_.back())) {
      if (cmd) held_.push_back(std::move(cmd));
    } else {
      RunCmd(cmd);
    }
  }
  draining_ = false;
}

}  // namespace tolva::testing
