#include "cli/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "auth/client.h"
#include "base/log.h"
#include "base/settings.h"
#include "dottolva/dottolva.h"
#include "local/local.h"

namespace tolva::cli {

namespace log = base::log;

void OpenLogFile(const std::string& cache_dir, std::FILE* notices) {
  if (cache_dir.empty()) return;
  std::string path = cache_dir + "/cli.log";
  // The log holds every command the agent ran: readable by the user alone, also when the file
  // was left with wider permissions.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) ::fchmod(fd, 0600);
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (file == nullptr) {
    int err = errno;
    if (fd >= 0) ::close(fd);
    std::string text = std::strerror(err);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    fmt::print(notices, "could not open log file: open {}: {}\n", path, text);
    std::fflush(notices);
    return;
  }
  log::SetSink(log::NewJSONSink(file, true));
  log::Info("log file created");
}

namespace {
flow::RequestConfig g_request_config;

std::string WithoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}
}  // namespace

const flow::RequestConfig& ProcessRequestConfig() { return g_request_config; }

base::Status prepare(bool start_local_context) {
  const auto& settings = base::GetSettings();
  // Without a usable sign-in the program still runs: service calls then report that the user
  // is not logged in.
  auto client = auth::NewClient(base::Context::Background());
  g_request_config = flow::RequestConfig{
      .Client = client ? *client : nullptr,
      .ApiUrl = WithoutTrailingSlash(settings.ApiUrl),
      .WebUrl = WithoutTrailingSlash(settings.WebUrl),
  };
  if (start_local_context) local::StartDaemon();
  return {};
}

base::Status StartupHook(const StartupNeeds& needs) {
  dottolva::PrepareTolvaDir();
  OpenLogFile(dottolva::CacheDir(), needs.notices);
  return prepare(needs.local_context);
}

}  // namespace tolva::cli
