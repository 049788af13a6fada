// The HTTP server on the loopback interface, with fault injection and request recording
// applied to every route.
#pragma once

#include <memory>

#include "base/error.h"
#include "sim/http.h"

namespace tolva::sim {

struct SimContext;

class Server {
 public:
  explicit Server(SimContext& sim);
  ~Server();

  Router& router();
  // Binds 127.0.0.1:`port` (0 picks a free port) and returns the bound port.
  base::Result<int> Bind(int port);
  // Serves until Stop() is called from another thread.
  void Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolva::sim
