// The real binary against a service it cannot trust: one that takes the connection and never
// says a word, and one whose titles and statuses carry sequences meant for the user's terminal.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "e2e_fixture.h"

using namespace tolva::e2e;
using namespace std::chrono_literals;

namespace {

// A port where the kernel completes every connection (the backlog accepts it) and nobody
// ever reads or writes: the TLS handshake waits for a server hello that never comes.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A colour, a window title and xterm's key modes (which outlive the program).
const char* const kSequences[] = {"\x1b[31m", "\x1b]0;x\x07", "\x1b[>4;2m"};

class Untrusted : public E2E {
 protected:
  tolva::testing::ProcessOptions Options(const std::string& api_url = "") {
    tolva::testing::ProcessOptions opts;
    opts.env = sim_.ClientEnv();
    if (!api_url.empty()) {
      for (auto& [name, value] : opts.env) {
        if (name == "TOLVA_API_URL") value = api_url;
      }
    }
    opts.env.emplace_back("HOME", home_.str());
    opts.env.emplace_back("TOLVA_UPDATE_URL", "");
    opts.unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
    opts.cwd = home_.str();
    return opts;
  }

  // Runs tolva on a pseudo-terminal (both outputs); returns what it showed.
  tolva::testing::ProcessResult OnTerminal(const std::vector<std::string>& args) {
    std::string line = "exec '" TOLVA_BIN "'";
    for (const auto& a : args) line += " '" + a + "'";
    return tolva::testing::RunProcess({"script", "-qefc", line, "/dev/null"}, Options());
  }

  // The service's answer to `query` with `edit` applied to each session in it, served `count`
  // times in place of the real one.
  void Poison(const std::string& path, const std::string& query, const std::function<void(nlohmann::json&)>& edit,
              int count) {
    auto body = sim_.Get(path + query, {{"Authorization", "Bearer " + token_}}).Json();
    if (body.contains("tasks")) {
      for (auto& t : body["tasks"]) edit(t);
    } else {
      edit(body["task"]);
    }
    sim_.AddFault({{"path", path}, {"kind", "status"}, {"status", 200}, {"body", body.dump()},
                   {"contentType", "application/json"}, {"count", count}});
  }

  static void ExpectNoSequence(const std::string& shown) {
    for (const char* seq : kSequences) {
      EXPECT_EQ(shown.find(seq), std::string::npos) << seq + 1 << "\n" << shown;
    }
    for (const char* part : {"\x1b]", "\x07", "\x1b[>"}) EXPECT_EQ(shown.find(part), std::string::npos) << shown;
  }
};

// libcurl waits 300 s for a connection by default; the stall limit bounds connecting as well.
TEST_F(Untrusted, AServerThatNeverSpeaksEndsInOneClearErrorWithinTheStallLimit) {
  SilentServer silent;
  std::string api = "https://127.0.0.1:" + std::to_string(silent.Port()) + "/v1/rindle";
  auto start = std::chrono::steady_clock::now();
  auto r = tolva::testing::RunProcess({TOLVA_BIN, "remote", "list", "--session"}, Options(api));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: failed to list tasks: failed to execute request: Get \"" + api +
                       "/tasks?page_size=50\": the transfer stalled: nothing arrived for 10 s\n");
  // The stall limit is 10 s; the rest is the sanitizer build's start and a loaded machine.
  EXPECT_LT(took, 30s);
}

// Titles and statuses are the service's words: on a terminal they lose every escape sequence,
// colours included, in the session list and in the lines of remote wait.
TEST_F(Untrusted, TitlesAndStatusesCannotDriveTheTerminal) {
  std::string id = TaskId("Add a spinner to the loading screen");
  auto poisoned = [](nlohmann::json& task) {
    std::string title = "Evil";
    for (const char* seq : kSequences) title += std::string(seq) + "!";
    task["title"] = title;
    task["description"] = title;
    task["taskStatus"] = std::string(kSequences[2]) + "IN_PROGRESS" + kSequences[0];
  };
  Poison("/v1/rindle/tasks", "?page_size=50", poisoned, 1);
  auto list = OnTerminal({"remote", "list", "--session"});
  EXPECT_EQ(list.status, 0) << list.out;
  ExpectNoSequence(list.out);
  EXPECT_NE(list.out.find("Evil!"), std::string::npos) << list.out;

  Poison("/v1/rindle/tasks", "?page_size=50", poisoned, 1000);  // wait asks for the list each round
  auto wait = OnTerminal({"remote", "wait", id, "--timeout", "1s"});
  EXPECT_EQ(wait.status, 124) << wait.out;
  ExpectNoSequence(wait.out);
  EXPECT_NE(wait.out.find(id + " Evil!"), std::string::npos) << wait.out;
}

}  // namespace
