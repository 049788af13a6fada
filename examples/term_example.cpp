// term-example: a small counter and log printer that exercises the whole terminal runtime:
// keys, window sizes, ticks, commands on workers, batches and sequences, print-above lines,
// the alternate screen, clear-screen and messages sent from another thread. The end-to-end
// tests drive it inside tmux.
//
//   term-example [--alt] [--pid-file PATH] [--crash-key]
// --crash-key makes "!" abort the process and "h" hang the loop, to check that a crash or a
// stuck program (ended by a second SIGTERM) leaves the terminal usable.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "styling/style.h"
#include "term/key.h"
#include "term/program.h"

namespace {

using namespace tolva;
using term::Cmd;
using term::Msg;

struct beatMsg {};
struct tickMsg {
  std::chrono::system_clock::time_point at;
};
struct loadedMsg {
  std::string what;
};

Cmd NextTick() {
  return term::Tick(std::chrono::seconds(1), [](auto at) { return Msg(tickMsg{at}); });
}

class Counter : public term::Model {
 public:
  Cmd Init() override {
    return term::Batch(NextTick(), term::Sequence(term::Println("term-example started"), [] {
                         // Stands for slow work (a network call): it runs on a worker thread.
                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                         return Msg(loadedMsg{"ready"});
                       }));
  }

  Cmd Update(const Msg& msg) override {
    if (auto* key = msg.as<term::KeyMsg>()) return OnKey(*key);
    if (auto* size = msg.as<term::WindowSizeMsg>()) {
      size_ = *size;
      return nullptr;
    }
    if (msg.is<tickMsg>()) {
      ++ticks_;
      return NextTick();
    }
    if (msg.is<beatMsg>()) {
      ++beats_;
      return nullptr;
    }
    if (auto* loaded = msg.as<loadedMsg>()) status_ = loaded->what;
    return nullptr;
  }

  std::string View() const override {
    auto box = styling::Style()
                   .Border(styling::RoundedBorder())
                   .BorderForeground("69")
                   .Padding(0, 1)
                   .Width(std::max(20, std::min(size_.Width, 60) - 2));
    auto title = styling::Style().Bold(true).Foreground("#f531ca");
    std::string body = title.Render("term-example") + " " + status_ + "\n" +
                       "count: " + std::to_string(count_) + "  ticks: " + std::to_string(ticks_) +
                       "  beats: " + std::to_string(beats_) + "\n" + "size: " + std::to_string(size_.Width) + "x" +
                       std::to_string(size_.Height) + "  screen: " + (alt_ ? "alt" : "inline") + "\n" +
                       "last key: " + lastKey_;
    std::string help = styling::Style().Foreground("244").Render(
        "+/-: count  p: print  s: sequence  a: alt screen  c: clear  q: quit");
    return box.Render(body) + "\n" + help;
  }

  int count() const { return count_; }

 private:
  Cmd OnKey(const term::KeyMsg& key) {
    std::string name = key.String();
    lastKey_ = name;
    if (name == "q" || name == "ctrl+c") return term::Quit();
    if (name == "!" && crashKey_) std::abort();
    if (name == "h" && crashKey_) {
      std::ofstream("hung") << "loop stuck\n";  // tells the test the loop is stuck now
      while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (name == "+" || name == "up") ++count_;
    if (name == "-" || name == "down") --count_;
    if (name == "p") return term::Printf("log line {}", ++printed_);
    if (name == "s") {
      int first = printed_ + 1;
      printed_ += 3;
      auto pause = [] { return term::Tick(std::chrono::milliseconds(20), [](auto) { return Msg(); }); };
      return term::Sequence(term::Printf("log line {}", first), pause(), term::Printf("log line {}", first + 1),
                            pause(), term::Printf("log line {}", first + 2));
    }
    if (name == "a") {
      alt_ = !alt_;
      return alt_ ? term::EnterAltScreen() : term::ExitAltScreen();
    }
    if (name == "c") return term::ClearScreen();
    return nullptr;
  }

  int count_ = 0;
  int ticks_ = 0;
  int beats_ = 0;
  int printed_ = 0;
  bool alt_ = false;
  std::string status_ = "loading";
  std::string lastKey_ = "(none)";
  term::WindowSizeMsg size_;

 public:
  void SetAlt(bool on) { alt_ = on; }
  void SetCrashKey(bool on) { crashKey_ = on; }

 private:
  bool crashKey_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  term::ProgramOptions options;
  std::string pidFile;
  bool crashKey = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--alt") {
      options.altScreen = true;
    } else if (arg == "--crash-key") {
      crashKey = true;
    } else if (arg == "--pid-file" && i + 1 < argc) {
      pidFile = argv[++i];
    } else {
      std::fprintf(stderr, "usage: term-example [--alt] [--pid-file PATH] [--crash-key]\n");
      return 2;
    }
  }
  if (!pidFile.empty()) std::ofstream(pidFile) << getpid() << "\n";

  Counter model;
  model.SetAlt(options.altScreen);
  model.SetCrashKey(crashKey);
  term::Program program(model, options);
  // A background thread hands messages to the loop, as a refresher would.
  std::atomic<bool> stop{false};
  std::thread heart([&] {
    while (!stop.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      program.Send(beatMsg{});
    }
  });
  auto status = program.Run();
  stop.store(true);
  heart.join();
  if (!status) {
    std::fprintf(stderr, "term-example: %s\n", status.error().message().c_str());
    return status.error().is(term::kInterruptedKind) ? 130 : 1;
  }
  std::printf("bye: count=%d\n", model.count());
  return 0;
}
