// `tolva remote wait`: one listing request per round for all sessions, paced politely.
#include "cli/wait.h"

#include <fmt/format.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <thread>

#include "base/log.h"
#include "cli/actions.h"
#include "cli/command.h"
#include "cli/duration.h"
#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/startup.h"
#include "cli/terminal_text.h"
#include "dottolva/session_id.h"
#include "flow/service.h"
#include "flow/task_states.h"
#include "styling/ansi.h"

namespace tolva::cli {

using std::chrono::milliseconds;

// An answer of either kind clears the failure count. Since interval_ starts at kFirst, unchanged
// answers give 3000, 4500, 6750, 10125, 15187, 22780 and then 30000 ms.
std::chrono::milliseconds PollPacer::AfterAnswer(bool changed) {
  failures_ = 0;
  interval_ = changed ? kFirst : std::min<milliseconds>(interval_ * 3 / 2, kLongest);
  return interval_;
}

// Failures one to five in a row pause 2, 4, 8, 16 and 30 s (32 s, capped); the sixth returns
// nullopt. A failure that is not transient returns at once without being counted. interval_ is
// left alone, so the pace for answers resumes where it was.
std::optional<milliseconds> PollPacer::AfterFailure(const flow::RequestFailure& failure) {
  if (!failure.Transient() || ++failures_ >= kMaxFailures) return std::nullopt;
  milliseconds backoff = std::min<milliseconds>(kFirst * (1 << (failures_ - 1)), kLongest);
  // Applied after the cap, so a longer Retry-After wins even over kLongest.
  if (failure.RetryAfter) backoff = std::max<milliseconds>(backoff, *failure.RetryAfter);
  return backoff;
}

std::string NotificationEscapes(const std::string& message, bool osc777) {
  // A BEL or ESC inside the message would end the sequence early and let the rest act as a
  // command. Stripping leaves newline and tab in place, hence the two replacements that follow.
  std::string text = styling::StripTerminalControls(message);
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\t', ' ');
  std::string out = "\a\x1b]9;" + text + "\a";
  if (osc777) {
    // The title and the body are separated by ';', so the body must not hold one.
    std::string body = text;
    std::replace(body.begin(), body.end(), ';', ',');
    out += "\x1b]777;notify;Tolva;" + body + "\a";
  }
  return out;
}

std::string NotificationText(const std::string& typed_id, const flow::Task& now) {
  return fmt::format("Tolva session {} {}: {}", typed_id, now.TaskStatus.String(), now.Title);
}

// A VTE_VERSION that is set but empty counts as unset, and a missing TERM is read as an empty
// string, which matches neither prefix.
bool TerminalAnswersToOsc777() {
  const char* vte = std::getenv("VTE_VERSION");
  std::string_view term = std::getenv("TERM") != nullptr ? std::getenv("TERM") : "";
  return (vte != nullptr && *vte != '\0') || term.starts_with("rxvt") || term.starts_with("foot");
}

base::Result<WaitOptions> WaitOptionsFromFlags() {
  const Options& o = GetOptions();
  WaitOptions w{.json = o.json, .notify = o.notify};
  // Without the flag the timeout stays absent, which means waiting with no time limit.
  if (!o.timeout.empty()) {
    auto d = ParseDuration(o.timeout);
    if (!d) return std::unexpected(base::Error::Wrap("invalid argument for \"--timeout\" flag", d.error()));
    w.timeout = *d;
  }
  return w;
}

namespace {

// Turns ctrl+c into the end of a context, so that a pause or a request in flight ends at once
// and the command can say how it ended. SIGINT is blocked on this thread (and on threads it
// starts later) and read from a signalfd by a watcher thread.
class InterruptWatch {
 public:
  explicit InterruptWatch(base::Context ctx) : ctx_(std::move(ctx)) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    // Blocking comes first: a signalfd delivers only signals that are blocked, and the watcher
    // thread must inherit the mask. The previous mask is kept for the destructor.
    if (pthread_sigmask(SIG_BLOCK, &set, &old_) != 0) return;
    blocked_ = true;
    signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC);
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    if (signal_fd_ < 0 || stop_fd_ < 0) return;
    watcher_ = std::thread([this] {
      pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      // Sleeps without a time limit until ctrl+c or the destructor's write to stop_fd_; a poll
      // broken off by another signal is started again.
      while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
      }
      if ((fds[0].revents & POLLIN) != 0) {
        signalfd_siginfo info;
        if (::read(signal_fd_, &info, sizeof info) > 0) {
          // Set before the cancel, so that a thread woken by the ended context already finds
          // interrupted() true and does not take the end for a timeout.
          interrupted_ = true;
          ctx_.cancel();
        }
      }
    });
  }
  // The order matters: wake the watcher, join it, and only then close the descriptors it polls.
  // The old signal mask comes back last.
  ~InterruptWatch() {
    if (watcher_.joinable()) {
      uint64_t one = 1;
      (void)!::write(stop_fd_, &one, sizeof one);
      watcher_.join();
    }
    if (signal_fd_ >= 0) ::close(signal_fd_);
    if (stop_fd_ >= 0) ::close(stop_fd_);
    if (blocked_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  bool interrupted() const { return interrupted_; }

 private:
  base::Context ctx_;
  sigset_t old_{};
  bool blocked_ = false;
  int signal_fd_ = -1;
  int stop_fd_ = -1;
  // Written by the watcher thread and read by the waiting one.
  std::atomic<bool> interrupted_ = false;
  std::thread watcher_;
};

std::string LocalClock(std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

struct Watched {
  std::string id;
  // Empty until the first answer that holds the session, so done() is false for one not seen yet.
  std::optional<flow::Task> last;  // as last seen
  bool done() const { return last && flow::IsFinalStatus(last->TaskStatus); }
};

// What one round of asking found: the sessions by id, or why it failed.
struct Round {
  std::map<std::string, flow::Task> tasks;
  // When set, tasks may be incomplete, because asking stopped at this id.
  std::optional<std::string> unknown;  // an id the service does not know
};

// One listing page for all sessions; only those not on it are asked for one by one.
flow::Polled<Round> AskOnce(const base::Context& ctx, const flow::RequestConfig& config,
                            const std::vector<Watched>& watched) {
  Round round;
  auto page = flow::ListTaskPage(ctx, config, flow::ListPageSize(), "");
  if (!page) return std::unexpected(page.error());
  // Finished sessions are left out, so an old one that has dropped off the page costs no request
  // of its own.
  std::set<std::string> wanted;
  for (const Watched& w : watched) {
    if (!w.done()) wanted.insert(w.id);
  }
  for (flow::Task& t : page->Tasks) {
    // The erase both tests whether the session is wanted and marks it as found, so what remains in
    // wanted afterwards is what the page lacked.
    if (wanted.erase(t.ID) > 0) round.tasks.emplace(t.ID, std::move(t));
  }
  for (const std::string& id : wanted) {
    auto task = flow::GetTaskPolled(ctx, config, id);
    // A 404 speaks about this id and not about the request, so it is an answer for the caller
    // rather than a failure for the pacer.
    if (!task && task.error().Status == 404) {
      round.unknown = id;
      return round;
    }
    // Any other failure drops the whole round, with the sessions already collected; the caller
    // keeps what it last saw.
    if (!task) return std::unexpected(task.error());
    round.tasks.emplace(id, std::move(*task));
  }
  return round;
}

class Reporter {
 public:
  // Notifications need both the option and a terminal on standard output, so piped text or JSON
  // gets no escape bytes.
  Reporter(const flow::RequestConfig& config, const WaitOptions& options)
      : web_(config.WebUrl),
        json_(options.json),
        notify_(options.notify && ::isatty(STDOUT_FILENO) == 1),
        osc777_(notify_ && TerminalAnswersToOsc777()) {}

  // Prints the change of the session the user named `typed_id` from `before` (absent at first
  // sight) to `now`.
  void Change(const std::string& typed_id, const std::optional<flow::Task>& before, const flow::Task& now) {
    std::time_t clock = std::time(nullptr);
    std::string out;
    if (json_) {
      out = JSONForStdout(StatusChangeJSON(now, web_, std::chrono::system_clock::from_time_t(clock)));
    } else {
      std::string head = fmt::format("{} {} {}: ", LocalClock(clock), ForStdout(now.ID), ForStdout(now.Title));
      out = before ? fmt::format("{}{} → {}\n", head, before->TaskStatus.String(), now.TaskStatus.String())
                   : fmt::format("{}{}\n", head, now.TaskStatus.String());
    }
    // True only on the step into a final status, which includes a session that is already final at
    // first sight.
    bool ended = flow::IsFinalStatus(now.TaskStatus) && !(before && flow::IsFinalStatus(before->TaskStatus));
    if (notify_ && ended) {
      out += NotificationEscapes(NotificationText(typed_id, now), osc777_);
    }
    // The line and its notification go out in one write, and the flush lets a reader at the other
    // end of a pipe see the change at once.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::string web_;
  bool json_;
  // osc777_ is initialised from this member, and members are initialised in declaration order, so
  // this one must stay above it.
  bool notify_;
  bool osc777_;
};

std::string Pending(const std::vector<Watched>& watched) {
  std::string out;
  for (const Watched& w : watched) {
    if (w.done()) continue;
    std::string status = w.last ? w.last->TaskStatus.String() : "not seen yet";
    out += fmt::format("{}{} ({})", out.empty() ? "" : ", ", w.id, status);
  }
  return out;
}

}  // namespace

base::Status WaitForSessions(const flow::RequestConfig& config, std::vector<std::string> ids,
                             const WaitOptions& options) {
  std::vector<Watched> watched;
  std::set<std::string> seen;
  for (auto& id : ids) {
    if (id.empty()) return base::Fail("a session id cannot be empty");
    // It goes into the notification, which a terminal reads as a command.
    if (auto st = dottolva::CheckSessionId(id); !st) return st;
    // A repeated id would be reported and counted twice. The set takes a copy before the id is
    // moved into watched, which keeps the order the user gave.
    if (seen.insert(id).second) watched.push_back(Watched{std::move(id), std::nullopt});
  }
  if (watched.empty()) return base::Fail("requires at least 1 session id, received 0");

  // Two contexts: ctrl+c cancels stop, and with it ctx, while the timeout ends only ctx. Without a
  // timeout both are the same, and only ctrl+c ends the wait.
  base::Context stop = base::Context::WithCancel(base::Context::Background());
  base::Context ctx = options.timeout ? base::Context::WithTimeout(stop, *options.timeout) : stop;
  // Starts before the first request, so that threads started by later calls inherit the blocked
  // SIGINT.
  InterruptWatch interrupt(stop);
  Reporter report(config, options);
  PollPacer pacer;

  while (!ctx.done()) {
    auto round = AskOnce(ctx, config, watched);
    // A request cut short by ctrl+c or the timeout looks like a failure, so the context is checked
    // before the result and such a round is thrown away.
    if (ctx.done()) break;
    if (!round) {
      const flow::RequestFailure& failure = round.error();
      auto pause = pacer.AfterFailure(failure);
      if (!pause) {
        // The pacer gives no pause for two reasons: too many transient failures in a row, or one
        // that trying again will not cure. The messages keep them apart.
        if (failure.Transient()) {
          return std::unexpected(base::Error::Wrap(
              fmt::format("gave up waiting after {} failed requests in a row", PollPacer::kMaxFailures), failure.Err));
        }
        return std::unexpected(base::Error::Wrap("failed to list tasks", failure.Err));
      }
      base::log::Warn("waiting: request failed, trying again", "err", failure.Err, "status", failure.Status, "pause ms",
                      pause->count());
      ctx.waitFor(*pause);
      continue;
    }
    if (round->unknown) {
      return base::Fail(fmt::format("no session with id {}: see \"tolva remote list --session\" for your sessions",
                                    *round->unknown));
    }
    bool changed = false;
    for (Watched& w : watched) {
      auto it = round->tasks.find(w.id);
      // Finished sessions may be missing from a round, since they are no longer asked for; their
      // last state stands.
      if (it == round->tasks.end()) continue;
      // First sight counts as a change too, so it is printed and sets the pace back to the
      // shortest pause.
      if (!w.last || w.last->TaskStatus != it->second.TaskStatus) {
        report.Change(w.id, w.last, it->second);
        changed = true;
      }
      // Moved only after Change has read both states, and done even when the status is the same,
      // so the other fields stay current.
      w.last = std::move(it->second);
    }
    // Tested before the pause, so the command ends as soon as the last session does.
    if (std::all_of(watched.begin(), watched.end(), [](const Watched& w) { return w.done(); })) break;
    ctx.waitFor(pacer.AfterAnswer(changed));
  }

  // Asked first because ctrl+c ends ctx as well. It also means that the timeout branch below is
  // reached only when a timeout was given, so options.timeout can be dereferenced there.
  if (interrupt.interrupted()) return base::Fail("interrupted", kInterruptedKind);
  if (ctx.done()) {
    return base::Fail(fmt::format("timed out after {}; still waiting for {}", FormatDuration(*options.timeout),
                                  Pending(watched)),
                      kTimedOutKind);
  }
  // From here every session is final and has been seen, so last holds a value. A final status
  // other than completed makes the command fail.
  std::string unfinished;
  int count = 0;
  for (const Watched& w : watched) {
    if (flow::IsCompletedStatus(w.last->TaskStatus)) continue;
    ++count;
    unfinished += fmt::format("{}{} ({})", unfinished.empty() ? "" : ", ", w.id, w.last->TaskStatus.String());
  }
  if (count > 0) {
    return base::Fail(fmt::format("{} of {} session(s) did not complete: {}", count, watched.size(), unfinished));
  }
  return {};
}

}  // namespace tolva::cli

namespace tolva::cli {

base::Status RemoteWaitAction(const Args& args) {
  // The flags are read first, so a bad --timeout is reported even when no ids were given.
  auto options = WaitOptionsFromFlags();
  if (!options) return std::unexpected(options.error());
  if (args.empty()) return base::Fail("requires at least 1 arg(s), only received 0: give the ids of the sessions to wait for");
  return WaitForSessions(ProcessRequestConfig(), args, *options);
}

}  // namespace tolva::cli
