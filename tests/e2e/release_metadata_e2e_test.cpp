// Every kept fuzz input of the release metadata, served as the metadata: start-up must neither
// hang on it nor let it stop the command.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/process.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace tolva::testing;

namespace {

constexpr std::string_view kMetadataPath = "/tolva-cli/latest/metadata.yaml";

// A one-thread HTTP server that answers a request for the metadata path with `body` and
// anything else with 404. It is also the proxy of the program under test, so the archive
// addresses an input names lead here too and nothing leaves the machine.
class MetadataServer {
 public:
  MetadataServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on the loopback interface";
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~MetadataServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }

  void SetBody(std::string body) {
    std::lock_guard lock(mu_);
    body_ = std::move(body);
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{.fd = fd_, .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      answer(conn);
      ::close(conn);
    }
  }

  void answer(int conn) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      pollfd p{.fd = conn, .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, 5000) <= 0) return;
      ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) return;
      request.append(buf, static_cast<size_t>(n));
    }
    std::string line = request.substr(0, request.find("\r\n"));
    std::string body;
    std::string status = "404 Not Found";
    if (!line.starts_with("CONNECT ") && line.find(std::string(kMetadataPath) + " ") != std::string::npos) {
      std::lock_guard lock(mu_);
      body = body_;
      status = "200 OK";
    }
    std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: application/yaml\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    std::string_view rest = reply;
    while (!rest.empty()) {
      ssize_t n = ::send(conn, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      rest.remove_prefix(static_cast<size_t>(n));
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::string body_;
};

std::vector<fs::path> KeptInputs() {
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(fs::path(TOLVA_FUZZ_CORPUS) / "release_metadata")) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

}  // namespace

TEST(ReleaseMetadataE2E, EveryKeptInputLetsTheCommandRun) {
  MetadataServer server;
  ScratchDir home;
  // A copy, should an input ever name an archive that installs.
  fs::path exe = home / "tolva";
  fs::copy_file(TOLVA_BIN, exe);

  ProcessOptions opts;
  opts.env = {{"HOME", home.str()},
              {"TOLVA_UPDATE_URL", server.Base() + std::string(kMetadataPath)},
              {"http_proxy", server.Base()},
              {"https_proxy", server.Base()},
              {"all_proxy", server.Base()}};
  opts.unset = {"no_proxy", "NO_PROXY", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "DBUS_SESSION_BUS_ADDRESS",
                "XDG_RUNTIME_DIR"};
  // Far above the check's own limit: passing it means the check was not cut short from outside.
  opts.timeout = std::chrono::seconds(30);

  auto inputs = KeptInputs();
  ASSERT_FALSE(inputs.empty());
  for (const auto& input : inputs) {
    server.SetBody(ReadFile(input));
    auto r = RunProcess({exe.string(), "version"}, opts);
    EXPECT_FALSE(r.timed_out) << input.filename();
    EXPECT_EQ(r.status, 0) << input.filename() << ": " << r.out << r.err;
    EXPECT_NE(r.out.find("Version: "), std::string::npos) << input.filename() << ": " << r.out << r.err;
  }
}
