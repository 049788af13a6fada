/*
 * Runs whole programs on a pipe and a temporary file, then checks what reached the model and the
 * output. Run decodes the typed bytes and hands messages to a Recorder, whose commands send
 * further messages back. The output is checked raw, for escape sequences, or through a virtual
 * terminal, for what a user would see. Run blocks until the program ends, so a test must arrange
 * the quit or failure beforehand, in a hook, a command or another thread.
 */
#include "term/program.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <latch>
#include <thread>

#include "term/key.h"
#include "vt.h"

namespace tolva::term {
namespace {

struct workDoneMsg {
  std::thread::id thread;
};
struct countMsg {};
struct tickMsg {};

// Input from a pipe, output to a temporary file: the program runs with no terminal at all.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(in_), 0);
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
  }
  void TearDown() override {
    close(in_[0]);
    if (in_[1] >= 0) close(in_[1]);
    std::fclose(out_);
  }

  ProgramOptions Options() {
    ProgramOptions o;
    o.input = in_[0];
    o.output = fileno(out_);
    o.catchSignals = false;
    // A pipe and a file have no window size to ask for, so it is given here. Seen must use the
    // same 40x10, or lines would wrap and scroll differently.
    o.size = WindowSizeMsg{40, 10};
    return o;
  }

  // The pipe holds what is typed before Run starts reading. Its writing end stays open until
  // TearDown, so the program meets no end of input midway.
  void Type(std::string_view bytes) { ASSERT_EQ(write(in_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  std::string Output() {
    std::fflush(out_);
    std::string s;
    // The program writes through the descriptor, which shares its file offset with out_. Rewinding
    // lets Output return the same bytes again, and reading to the end leaves the offset there.
    std::rewind(out_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out_)) > 0) s.append(buf, n);
    return s;
  }

  // What a 40x10 terminal would show: history and screen, one text.
  std::string Seen() {
    testing::VirtualTerminal vt(40, 10);
    vt.Feed(Output());
    std::string all;
    for (const auto& line : vt.History()) all += line + "\n";
    return all + vt.Screen();
  }

  int in_[2] = {-1, -1};
  std::FILE* out_ = nullptr;
};

// Records what the program delivers and lets a test add behaviour through init and onMsg. Update
// stores a message's content before it calls onMsg, so a hook sees the new fields; q is the
// exception, as it returns Quit before the hook is reached.
class Recorder : public Model {
 public:
  std::function<Cmd()> init = [] { return Cmd(); };
  std::function<Cmd(const Msg&)> onMsg = [](const Msg&) { return Cmd(); };
  std::vector<std::string> keys;
  std::optional<WindowSizeMsg> size;
  std::thread::id loopThread, workThread;
  int counted = 0;

  Cmd Init() override {
    loopThread = std::this_thread::get_id();
    return init();
  }
  Cmd Update(const Msg& m) override {
    // Init sets loopThread, so this also fails if an Update comes before Init.
    EXPECT_EQ(std::this_thread::get_id(), loopThread);
    if (auto* k = m.as<KeyMsg>()) {
      keys.push_back(k->String());
      if (k->Is("q")) return Quit();
    }
    if (auto* s = m.as<WindowSizeMsg>()) size = *s;
    if (auto* w = m.as<workDoneMsg>()) workThread = w->thread;
    if (m.is<countMsg>()) ++counted;
    return onMsg(m);
  }
  std::string View() const override {
    std::string v = "keys:";
    for (const auto& k : keys) v += " " + k;
    return v;
  }
};

TEST_F(ProgramTest, KeysSizeCommandsAndPrintedLines) {
  Recorder model;
  model.init = [] {
    return Sequence(Println("started"), [] { return Msg(workDoneMsg{std::this_thread::get_id()}); });
  };
  // The last key comes once the command's message is in, so nothing is left pending at the quit.
  model.onMsg = [this](const Msg& m) {
    if (m.is<workDoneMsg>()) Type("q");
    return Cmd();
  };
  // Four keys: a, b, the up arrow as ESC [ A, and alt+enter as ESC followed by CR.
  Type("ab\x1b[A\x1b\r");
  Program p(model, Options());
  ASSERT_TRUE(p.Run());
  EXPECT_EQ(model.keys, (std::vector<std::string>{"a", "b", "up", "alt+enter", "q"}));
  ASSERT_TRUE(model.size);
  EXPECT_EQ(model.size->Width, 40);
  EXPECT_NE(model.workThread, std::thread::id());
  EXPECT_NE(model.workThread, model.loopThread);  // commands never run on the loop
  EXPECT_EQ(Seen(), "started\nkeys: a b up alt+enter q");
  std::string out = Output();
  EXPECT_TRUE(out.starts_with("\x1b[?25l\x1b[?2004h"));  // cursor hidden, paste bracketed
  EXPECT_TRUE(out.ends_with("\r\n\x1b[?2004l\x1b[?25h"));  // and both undone at the end
}

// A size known at start is given to the model before anything is drawn: no frame at no size
// goes out first. Without one, the first frame follows Init.
TEST_F(ProgramTest, TheFirstFrameWaitsForAKnownSize) {
  // View says "no size" until a WindowSizeMsg arrives, so a frame drawn too early leaves that text
  // in the output.
  struct SizedView : Recorder {
    std::string View() const override { return size ? fmt::format("{}x{}", size->Width, size->Height) : "no size"; }
  };
  for (bool known : {true, false}) {
    SCOPED_TRACE(known ? "size known" : "no size");
    SizedView model;
    model.init = [] { return Tick(std::chrono::milliseconds(20), [](auto) { return Msg(QuitMsg{}); }); };
    // A slow first update: a frame already written would be drawn meanwhile.
    model.onMsg = [](const Msg& m) {
      if (m.is<WindowSizeMsg>()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return Cmd();
    };
    ProgramOptions o = Options();
    if (!known) o.size.reset();
    Program p(model, o);
    ASSERT_TRUE(p.Run());
    std::string out = Output();
    EXPECT_EQ(out.find("no size") == std::string::npos, known) << out;
    if (known) {
      EXPECT_NE(out.find("40x10"), std::string::npos) << out;
    }
    // The next round reuses the file. Truncating alone would keep the offset at the old end, and
    // new output would start after a gap of zero bytes.
    ASSERT_EQ(std::fseek(out_, 0, SEEK_SET), 0);
    ASSERT_EQ(::ftruncate(fileno(out_), 0), 0);
  }
}

TEST_F(ProgramTest, SequenceKeepsOrderAndEndsWithQuit) {
  Recorder model;
  // The 5 ms tick stands between two printed lines, and the batch shrinks to its one real command.
  // Quit comes last, since the lines before it must be out when the program ends.
  model.init = [] {
    return Sequence(Println("one"), Tick(std::chrono::milliseconds(5), [](auto) { return Msg(tickMsg{}); }),
                    Printf("{} {}", "two", 2), Batch(Println("three"), Cmd()), Quit());
  };
  Program p(model, Options());
  ASSERT_TRUE(p.Run());
  EXPECT_EQ(Seen(), "one\ntwo 2\nthree\nkeys:");
}

TEST_F(ProgramTest, TheBellGoesOutAsOneBelAndLeavesTheScreenAlone) {
  Recorder model;
  model.init = [] { return Sequence(Println("before"), Bell(), Quit()); };
  Program p(model, Options());
  ASSERT_TRUE(p.Run());
  std::string out = Output();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1) << out;
  EXPECT_EQ(Seen(), "before\nkeys:");
}

TEST_F(ProgramTest, SendFromOtherThreads) {
  Recorder model;
  Program p(model, Options());
  model.onMsg = [](const Msg&) { return Cmd(); };
  // The thread may get ahead of Run, so messages sent before the loop starts must be kept too. The
  // count reaches 100 only if the quit takes effect after them.
  std::thread sender([&] {
    for (int i = 0; i < 100; ++i) p.Send(countMsg{});
    p.Quit();
  });
  ASSERT_TRUE(p.Run());
  sender.join();
  EXPECT_EQ(model.counted, 100);
  p.Send(countMsg{});  // after the end: dropped, no crash
}

TEST_F(ProgramTest, LoneEscapeIsEscAfterTheTimeout) {
  Recorder model;
  std::latch sawEsc(1);
  model.onMsg = [&](const Msg& m) {
    if (auto* k = m.as<KeyMsg>(); k && k->Is("esc")) sawEsc.count_down();
    return Cmd();
  };
  Type("\x1b");
  // A q typed straight after the escape byte could decode as alt+q, so it is held back until esc
  // has been seen.
  std::thread typist([&] {
    sawEsc.wait();  // only the timeout can have turned the lone byte into esc
    Type("q");
  });
  Program p(model, Options());
  ASSERT_TRUE(p.Run());
  typist.join();
  EXPECT_EQ(model.keys, (std::vector<std::string>{"esc", "q"}));
}

TEST_F(ProgramTest, AlternateScreenHoldsPrintedLinesUntilLeft) {
  Recorder model;
  model.init = [] {
    return Sequence(EnterAltScreen(), Println("printed meanwhile"), ExitAltScreen(), Quit());
  };
  Program p(model, Options());
  ASSERT_TRUE(p.Run());
  std::string out = Output();
  size_t enter = out.find("\x1b[?1049h"), leave = out.find("\x1b[?1049l");
  ASSERT_NE(enter, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(enter, leave);
  // The line is printed between the two switches but must be written after the second, because
  // what the alternate screen shows is gone once it is left.
  EXPECT_GT(out.find("printed meanwhile"), leave);
  EXPECT_EQ(Seen(), "printed meanwhile\nkeys:");
}

TEST_F(ProgramTest, StartsInTheAlternateScreenAndLeavesItAtTheEnd) {
  Recorder model;
  model.init = [] { return Quit(); };
  ProgramOptions o = Options();
  o.altScreen = true;
  Program p(model, o);
  ASSERT_TRUE(p.Run());
  std::string out = Output();
  EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
  testing::VirtualTerminal vt(40, 10);
  vt.Feed(out);
  EXPECT_FALSE(vt.altScreen());
}

TEST_F(ProgramTest, ExceptionsEndTheProgramWithAnErrorAndTheTerminalRestored) {
  Recorder model;
  model.onMsg = [](const Msg& m) -> Cmd {
    if (m.is<KeyMsg>()) throw std::runtime_error("boom");
    return Cmd();
  };
  Type("x");
  Program p(model, Options());
  auto st = p.Run();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "program failed: boom");
  EXPECT_TRUE(Output().ends_with("\x1b[?2004l\x1b[?25h"));
}

TEST_F(ProgramTest, AFailingCommandEndsTheProgramWithAnError) {
  Recorder model;
  // The return type is spelled out because a lambda that only throws would be deduced as void. The
  // throw happens off the loop's thread, yet must come back as Run's error.
  model.init = [] { return Cmd([]() -> Msg { throw std::runtime_error("no network"); }); };
  Program p(model, Options());
  auto st = p.Run();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "a command failed: no network");
}

TEST_F(ProgramTest, TimersFireInDueOrderOnTheLoop) {
  struct dueMsg {
    int n;
  };
  Recorder model;
  std::vector<int> order;
  model.init = [] {
    // The delay is also the number in the message, so timers started as 30, 10, 20 must arrive as
    // 10, 20, 30.
    auto after = [](int ms) { return Tick(std::chrono::milliseconds(ms), [ms](auto) { return Msg(dueMsg{ms}); }); };
    return Batch(after(30), after(10), after(20));
  };
  model.onMsg = [&order](const Msg& m) -> Cmd {
    if (auto* d = m.as<dueMsg>()) {
      order.push_back(d->n);
      // Quitting before the third would leave timers unfired, as a quit does not wait for them.
      if (order.size() == 3) return Quit();
    }
    return Cmd();
  };
  Program p(model, Options());
  ASSERT_TRUE(p.Run());
  EXPECT_EQ(order, (std::vector<int>{10, 20, 30}));
}

TEST_F(ProgramTest, QuitStopsWaitingCommands) {
  Recorder model;
  // A tick an hour away must not keep the program from ending.
  model.init = [] {
    return Batch(Tick(std::chrono::hours(1), [](auto) { return Msg(tickMsg{}); }), Quit());
  };
  Program p(model, Options());
  EXPECT_TRUE(p.Run());
}

}  // namespace
}  // namespace tolva::term
