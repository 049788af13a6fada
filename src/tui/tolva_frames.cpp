#include "tui/tolva_frames.h"

#include <fmt/format.h>

#include <thread>

#include "base/settings.h"
#include "flow/actions/search.h"
#include "flow/http_client.h"
#include "fs/stream.h"

namespace tolva::tui {
namespace {

size_t DigitRun(std::string_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end - pos;
}

// Length of the frame marker at text[pos], or 0 when none starts there.
size_t MarkerLength(std::string_view text, size_t pos) {
  static constexpr std::string_view kHead = "\x1b[2J\x1b[H\x1b[";
  if (text.substr(pos, kHead.size()) != kHead) return 0;
  size_t i = pos + kHead.size();
  for (int group = 0; group < 2; ++group) {
    size_t n = DigitRun(text, i);
    if (n == 0 || i + n >= text.size() || text[i + n] != ';') return 0;
    i += n + 1;
  }
  size_t n = DigitRun(text, i);
  if (n == 0 || n > 3 || i + n >= text.size() || text[i + n] != 'm') return 0;
  return i + n + 1 - pos;
}

}  // namespace

tolvaFrameList::~tolvaFrameList() {
  collector_.cancel();
  if (thread_.joinable()) thread_.join();
}

void tolvaFrameList::StartCollector(base::Context ctx, std::function<void()> collect) {
  collector_ = std::move(ctx);
  thread_ = std::thread(std::move(collect));
}

void tolvaFrameList::Append(std::string frame) {
  std::lock_guard lock(mu_);
  frames_.push_back(std::move(frame));
  while (frames_.size() > maximum_) frames_.pop_front();
}

size_t tolvaFrameList::Size() const {
  std::lock_guard lock(mu_);
  return frames_.size();
}

std::optional<std::string> tolvaFrameList::At(size_t i) const {
  std::lock_guard lock(mu_);
  if (i >= frames_.size()) return std::nullopt;
  return frames_[i];
}

std::vector<std::string> tolvaFrameList::Snapshot() const {
  std::lock_guard lock(mu_);
  return {frames_.begin(), frames_.end()};
}

void tolvaFrameList::Finish() {
  {
    std::lock_guard lock(mu_);
    finished_ = true;
  }
  finished_cv_.notify_all();
}

bool tolvaFrameList::WaitFinished(std::chrono::steady_clock::duration timeout) const {
  std::unique_lock lock(mu_);
  return finished_cv_.wait_for(lock, timeout, [this] { return finished_; });
}

std::vector<size_t> FindTolvaFrameMarkers(std::string_view text) {
  std::vector<size_t> out;
  for (size_t pos = text.find('\x1b'); pos != std::string_view::npos; pos = text.find('\x1b', pos)) {
    size_t n = MarkerLength(text, pos);
    if (n > 0) out.push_back(pos);
    pos += n > 0 ? n : 1;
  }
  return out;
}

void tolvaFrameCutter::Feed(std::string_view line) {
  size_t base = buffer_.size();
  for (size_t at : FindTolvaFrameMarkers(line)) starts_.push_back(base + at);
  if (starts_.empty()) {
    // Text before the first marker never belongs to a frame.
    buffer_.clear();
    return;
  }
  buffer_ += line;
  for (size_t i = 0; i + 1 < starts_.size(); ++i) {
    frames_.Append(buffer_.substr(starts_[i], starts_[i + 1] - starts_[i]));
  }
  buffer_.erase(0, starts_.back());
  starts_.assign(1, 0);
  if (buffer_.size() > kTolvaMaxFrameBytes) {
    buffer_.clear();
    starts_.clear();
  }
}

void TolvaCommand::Collect(const base::Context& ctx, const std::string& commandLine, tolvaFrameList& frames) {
  if (auto stream = fs::RunCommandStream(ctx, commandLine)) {
    tolvaFrameCutter cutter(frames);
    while (auto ev = (*stream)->Next(ctx)) {
      if (ev->kind == fs::StreamEvent::Kind::Exit) break;
      if (ev->kind == fs::StreamEvent::Kind::Stdout) cutter.Feed(ev->line);
    }
  }
  frames.Finish();
}

std::string TolvaCommand::CurlCommandLine(std::string_view url) {
  // The same limits as the program's own requests (flow/http_client.h); "=" makes each list
  // the only protocols allowed rather than additions to curl's defaults.
  return fmt::format("curl -N --proto =http,https --proto-redir ={} --max-redirs {} -L -- {}",
                     flow::RedirectProtocols(url), flow::kMaxRedirects, flow::actions::ShellQuote(url));
}

term::Cmd TolvaCommand::Render(const base::Context& ctx, const theme::Theme&, int) const {
  // The setting is one word for the shell, whatever characters the address holds ("&" in a
  // query would otherwise end the command). -N: curl would otherwise hold the stream back in
  // its output buffer, since it writes to a pipe, and the first frames would show seconds late.
  std::string commandLine =
      commandLine_.empty() ? CurlCommandLine(base::GetSettings().AnimationUrl) : commandLine_;
  auto limited = base::Context::WithTimeout(ctx, kTolvaCollectLimit);
  // The screen starts at once and plays the frames as the collector cuts them on the list's own
  // thread; the collector ends with its command, its time limit, or the list (the animation).
  return [limited, commandLine]() -> term::Msg {
    auto frames = std::make_shared<tolvaFrameList>(kTolvaMaxFrames);
    tolvaFrameList* list = frames.get();
    frames->StartCollector(limited, [list, limited, commandLine] { Collect(limited, commandLine, *list); });
    auto due = std::chrono::system_clock::now() +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(kTolvaFrameInterval);
    return renderTolvaFramesMsg{frames, true, due, limited};
  };
}

}  // namespace tolva::tui
