// The one file that knows the HTTP library.
#include "sim/server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <httplib.h>

#include <thread>

#include "base/log.h"
#include "sim/context.h"
#include "sim/wire.h"

namespace tolva::sim {

namespace {

constexpr size_t kThreads = 24;

int PortOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return -1;
}

// The HTTP library hides the connection's socket from handlers; the peer's port tells
// which of our descriptors it is. Shutting it down makes the client see the connection
// close without any response. Returns false when the socket was not found.
// The request's socket, found by its ports; -1 when it is not found.
int ConnectionOf(const httplib::Request& req) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || fd == dirfd(dir)) continue;
    sockaddr_storage peer{}, local{};
    socklen_t plen = sizeof peer, llen = sizeof local;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &plen) != 0) continue;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &llen) != 0) continue;
    if (PortOf(peer) == req.remote_port && PortOf(local) == req.local_port) {
      found = static_cast<int>(fd);
      break;
    }
  }
  closedir(dir);
  return found;
}

bool DropConnection(const httplib::Request& req) {
  int fd = ConnectionOf(req);
  return fd >= 0 && shutdown(fd, SHUT_RDWR) == 0;
}

// The client has hung up: its side of the connection reads as ended (or fails).
bool ClientGone(int fd) {
  if (fd < 0) return false;
  char c;
  ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

std::multimap<std::string, std::string> ToMap(const httplib::Params& p) { return {p.begin(), p.end()}; }

HttpRequest Convert(const httplib::Request& req) {
  HttpRequest r;
  r.method = req.method;
  r.path = req.path;
  for (size_t i = 0; i < req.matches.size(); ++i) r.matches.push_back(req.matches[i].str());
  if (size_t q = req.target.find('?'); q != std::string::npos) {
    httplib::Params params;
    httplib::detail::parse_query_text(req.target.substr(q + 1), params);
    r.query = ToMap(params);
  }
  r.headers = {req.headers.begin(), req.headers.end()};
  r.body = req.body;
  if (req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded")) {
    httplib::Params form;
    httplib::detail::parse_query_text(req.body, form);
    r.form = ToMap(form);
  }
  return r;
}

void Apply(HttpResponse out, httplib::Response& res) {
  res.status = out.status;
  for (const auto& [k, v] : out.headers) res.set_header(k, v);
  if (out.stream) {
    StreamWriter stream = std::move(*out.stream);
    res.set_chunked_content_provider(out.contentType, [stream](size_t, httplib::DataSink& sink) {
      bool finished = stream([&sink](const std::string& chunk) { return sink.write(chunk.data(), chunk.size()); });
      if (finished) sink.done();
      return finished;
    });
    return;
  }
  res.set_content(std::move(out.body), out.contentType);
}

// The response the fault asks for, or none when the real handler must run.
std::optional<HttpResponse> FaultResponse(const Fault& f, const SimContext& sim) {
  if (f.kind == FaultKind::Endless) {
    // A body that never ends: the piece again and again until the client gives up.
    HttpResponse r = HttpResponse::Json(f.status, "");
    if (!f.contentType.empty()) r.contentType = f.contentType;
    std::string piece = f.body.empty() ? std::string("{\"id\":\"endless\"},") : f.body;
    std::string chunk = piece.size() >= 65536 ? piece : std::string();
    while (chunk.size() < 65536) chunk += piece;
    r.stream = [&sim, chunk](const std::function<bool(const std::string&)>& write) {
      if (!write("{\"tasks\":[")) return false;
      while (!sim.stopping) {
        if (!write(chunk)) return false;
      }
      return true;
    };
    return r;
  }
  if (f.kind == FaultKind::Stall) {
    // The status, the headers and a few bytes, then nothing while the connection stays open.
    HttpResponse r = HttpResponse::Json(f.status, "");
    if (!f.contentType.empty()) r.contentType = f.contentType;
    std::string first = f.body.empty() ? std::string("{\"tas") : f.body;
    auto until = f.delayMs > 0 ? std::chrono::steady_clock::now() + std::chrono::milliseconds(f.delayMs)
                               : std::chrono::steady_clock::time_point::max();
    r.stream = [&sim, first, until](const std::function<bool(const std::string&)>& write) {
      if (!write(first)) return false;
      while (!sim.stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return false;  // cut off without the end of the body
    };
    return r;
  }
  if (f.kind == FaultKind::Redirect) {
    HttpResponse r = HttpResponse::Redirect(f.location, f.status);
    return r;
  }
  if (f.kind == FaultKind::Status) {
    if (f.body.empty()) return ApiError(f.status, "The service is currently unavailable.");
    HttpResponse r = HttpResponse::Json(f.status, f.body);
    if (!f.contentType.empty()) r.contentType = f.contentType;
    return r;
  }
  if (f.kind == FaultKind::NotJson) {
    HttpResponse r = HttpResponse::Html(
        f.status, f.body.empty() ? "<html><body><h1>502 Bad Gateway</h1><p>upstream hiccup</p></body></html>\n" : f.body);
    if (!f.contentType.empty()) r.contentType = f.contentType;
    return r;
  }
  return std::nullopt;
}

}  // namespace

struct Server::Impl : Router {
  explicit Impl(SimContext& s) : sim(s) {}

  httplib::Server::Handler Wrap(Handler h) {
    return [this, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
      HttpRequest r = Convert(req);
      std::optional<Fault> fault;
      if (!r.path.starts_with("/_sim/")) fault = sim.faults.Take(r.method, r.path);
      if (fault && fault->kind == FaultKind::Drop) {
        if (DropConnection(req)) {
          res.status = 0;
          return;
        }
        // Next best: headers only, then the connection closes.
        res.status = 200;
        res.set_content_provider(1, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
      }
      if (fault && fault->kind == FaultKind::Delay) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(fault->delayMs);
        int fd = ConnectionOf(req);
        while (!sim.stopping && std::chrono::steady_clock::now() < until) {
          // A client that gave up waiting has its request dropped, not carried out.
          if (ClientGone(fd)) {
            res.status = 0;
            return;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      std::optional<HttpResponse> faulted = fault ? FaultResponse(*fault, sim) : std::nullopt;
      HttpResponse out = faulted ? std::move(*faulted) : h(r);
      if (fault) out.headers.insert(fault->headers.begin(), fault->headers.end());
      if (fault && fault->kind == FaultKind::Truncated && !out.stream) {
        // Announce the whole length, send half, then close: the client sees a cut body.
        auto body = std::make_shared<std::string>(std::move(out.body));
        res.status = out.status;
        for (const auto& [k, v] : out.headers) res.set_header(k, v);
        res.set_content_provider(body->size(), out.contentType, [body](size_t, size_t, httplib::DataSink& sink) {
          sink.write(body->data(), body->size() / 2);
          return false;
        });
        return;
      }
      Apply(std::move(out), res);
    };
  }

  void Get(const std::string& pattern, Handler handler) override { svr.Get(pattern, Wrap(std::move(handler))); }
  void Post(const std::string& pattern, Handler handler) override { svr.Post(pattern, Wrap(std::move(handler))); }
  void Delete(const std::string& pattern, Handler handler) override { svr.Delete(pattern, Wrap(std::move(handler))); }

  SimContext& sim;
  httplib::Server svr;
};

Server::Server(SimContext& sim) : impl_(std::make_unique<Impl>(sim)) {
  auto& svr = impl_->svr;
  svr.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  svr.set_keep_alive_timeout(1);  // idle connections delay shutdown by up to this long
  // SO_REUSEADDR only: the library's default SO_REUSEPORT would let a second sim share the port.
  svr.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown error";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    base::log::Error("request handler failed", "err", what);
    HttpResponse out = ApiError(500, "Internal error.");
    res.status = out.status;
    res.set_content(out.body, out.contentType);
  });
  svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Only fill in bodies the handlers left empty (unknown routes, parse failures).
    if (!res.body.empty() || res.content_length_ > 0 || res.is_chunked_content_provider_) return;
    HttpResponse out = ApiError(res.status, res.status == 404 ? "Not found." : "The request failed.");
    res.set_content(out.body, out.contentType);
  });
  SimContext* ctx = &impl_->sim;
  svr.set_logger([ctx](const httplib::Request& req, const httplib::Response& res) {
    if (req.path.starts_with("/_sim/")) return;
    HttpRequest r = Convert(req);
    LoggedRequest l;
    l.time = Clock::now();
    l.method = r.method;
    l.path = r.path;
    l.query = std::move(r.query);
    l.form = std::move(r.form);
    l.headers = std::move(r.headers);
    l.body = std::move(r.body);
    l.status = res.status;
    if (ctx->options.verbose) base::log::Info("request", "method", l.method, "path", l.path, "status", l.status);
    ctx->requests.Add(std::move(l));
  });
}

Server::~Server() = default;

Router& Server::router() { return *impl_; }

base::Result<int> Server::Bind(int port) {
  auto& svr = impl_->svr;
  if (port == 0) {
    int p = svr.bind_to_any_port("127.0.0.1");
    if (p <= 0) return base::Fail("cannot listen on 127.0.0.1: no free port");
    return p;
  }
  if (!svr.bind_to_port("127.0.0.1", port))
    return base::Fail("cannot listen on 127.0.0.1:" + std::to_string(port) +
                      " (is another tolva-sim running? use --port 0 to pick a free port)");
  return port;
}

void Server::Run() { impl_->svr.listen_after_bind(); }

void Server::Stop() { impl_->svr.stop(); }

}  // namespace tolva::sim
