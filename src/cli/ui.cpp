// `tolva` without a command: the full-screen interface. Loads the configuration, settles the
// theme, runs the application model until it quits, starts the program again when the model
// asks for it, and writes the history and the configuration back.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "base/settings.h"
#include "cli/actions.h"
#include "cli/startup.h"
#include "cli/viewer_options.h"
#include "dottolva/config.h"
#include "dottolva/store.h"
#include "term/program.h"
#include "theme/theme.h"
#include "tui/main_model.h"

extern char** environ;

namespace tolva::cli {
namespace {

// A line on standard error the way the plain process logger writes it: date, time, text.
void PlainLog(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  fmt::print(stderr, "{} {}", stamp, text);
  if (text.empty() || text.back() != '\n') fmt::print(stderr, "\n");
  std::fflush(stderr);
}

// The arguments this process was started with, the program name first.
std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// Starts the program afresh in this process, in this terminal. Returns only when it cannot
// (after saying why). Replacing the process, rather than running a child and waiting for it,
// keeps one process however often the user restarts.
void restart() {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n < 0) {
    PlainLog(fmt::format("Failed to get executable path: {}\n", std::strerror(errno)));
    return;
  }
  exe[n] = '\0';
  std::vector<std::string> args = OwnArguments();
  if (args.empty()) args.push_back(exe);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execve(exe, argv.data(), environ);
  PlainLog(fmt::format("Failed to restart: {}\n", std::strerror(errno)));
}

// Where the keys come from: standard input when it is a terminal; otherwise, as pagers do, the
// controlling terminal (`echo | tolva`), so the keys still reach the interface. The descriptor
// stays open for the rest of the process.
int KeyInput() {
  if (::isatty(STDIN_FILENO)) return STDIN_FILENO;
  int fd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
  return fd >= 0 ? fd : STDIN_FILENO;
}

// What the interface keeps between runs: written before the process ends or is replaced.
void SaveState(const tui::MainModel& model) {
  model.history().Save();
  dottolva::SaveConfig();
}

std::unique_ptr<tui::MainModel> createMainModel(const std::string& themeName, bool hybrid, tui::SharedAttr& attr) {
  attr.Version = base::Version();
  attr.Width = 0;
  attr.Height = 0;
  attr.Theme = themeName == "light" ? theme::LightTheme() : theme::DarkTheme();
  attr.InAltScreen = false;
  attr.RequestConfig = ProcessRequestConfig();
  tui::interfaceOptions options;
  options.bell = dottolva::ConfigStore().GetBool("display_config.bell").value_or(true);
  auto model = tui::InitialModel(hybrid, attr, tui::taskTableDeps{.viewerOptions = ViewerOptionsFromConfig()}, options);
  model->history().Load();
  return model;
}

}  // namespace

base::Status RootAction(const Args&) {
  // The interface decodes session lists on worker threads every few seconds; with an arena per
  // thread the freed memory stays spread over many arenas and the process keeps growing (19 MB
  // to 27 MB in two minutes with 1,000 sessions). One arena keeps it flat, and these threads
  // mostly wait, so they do not compete for it.
  ::mallopt(M_ARENA_MAX, 1);
  Options& o = GetOptions();
  dottolva::LoadConfig();
  dottolva::Store& store = dottolva::ConfigStore();
  std::string themeName;
  if (o.themeGiven && store.GetString("theme") != o.theme) {
    store.Set("theme", o.theme);  // written back below: a theme given once persists
    themeName = o.theme;
  } else {
    themeName = store.GetString("theme");
  }

  // The shared state outlives the model, which keeps a reference to it.
  static tui::SharedAttr attr;
  auto model = createMainModel(themeName, o.hybrid || o.future, attr);
  base::Status ran;
  {
    term::ProgramOptions options;
    options.input = KeyInput();
    term::Program program(*model, options);
    ran = program.Run();
  }
  // Quitting ends what the interface started: an approved command still running, with every
  // process it started.
  model->endRunningWork(std::chrono::seconds(2));
  SaveState(*model);
  if (!ran) {
    PlainLog(ran.error().message());
    std::exit(1);
  }
  if (model->shouldRestart()) restart();
  return {};
}

}  // namespace tolva::cli
