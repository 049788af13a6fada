// Test hooks: planned failures for chosen routes, and a record of the requests received.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "sim/http.h"

namespace tolva::sim {

enum class FaultKind { Status, NotJson, Truncated, Delay, Drop, Endless, Stall, Redirect };

struct Fault {
  std::string method;  // empty: any method
  std::string path;    // exact request path, or a prefix when it ends with '*'
  FaultKind kind = FaultKind::Status;
  int status = 500;
  std::string body;         // for Status, NotJson, Endless (the repeated piece) and Stall (what is
                            // sent before the stall); empty picks a realistic default
  std::string contentType;  // empty picks one that fits the kind
  std::string location;     // for Redirect
  int delayMs = 0;          // for Delay; for Stall how long to hold the connection (0: until shutdown)
  std::map<std::string, std::string> headers;  // added to the response, e.g. Retry-After on a 429
  int remaining = 1;        // how many more responses this fault takes over

  bool Matches(const std::string& m, const std::string& p) const;
};

// Parses the admin API's fault object. Unknown kinds and bad values are errors.
base::Result<Fault> ParseFault(const nlohmann::json& j);
nlohmann::json FaultToJson(const Fault& f);
const char* FaultKindName(FaultKind kind);

// Planned faults, consumed first-added first.
class FaultTable {
 public:
  void Add(Fault f);
  // Takes one use of the first fault matching the request, if any.
  std::optional<Fault> Take(const std::string& method, const std::string& path);
  std::vector<Fault> List() const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::vector<Fault> faults_;
};

struct LoggedRequest {
  uint64_t seq = 0;
  std::chrono::system_clock::time_point time;
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> query;
  std::multimap<std::string, std::string> form;
  std::multimap<std::string, std::string> headers;
  std::string body;
  int status = 0;
};

nlohmann::json LoggedRequestToJson(const LoggedRequest& r);

// The most recent requests, oldest first, bounded in number.
class RequestLog {
 public:
  explicit RequestLog(size_t capacity = 500) : capacity_(capacity) {}
  void Add(LoggedRequest r);
  // Requests whose path matches `path` (same rule as faults; empty matches all) and whose
  // method matches `method` (empty matches all); at most the `limit` newest, oldest first.
  std::vector<LoggedRequest> Find(const std::string& method, const std::string& path, size_t limit) const;
  void Clear();

 private:
  size_t capacity_;
  mutable std::mutex mu_;
  uint64_t next_ = 1;
  std::deque<LoggedRequest> entries_;
};

// The path rule shared by faults and the request log.
bool PathMatches(const std::string& pattern, const std::string& path);

}  // namespace tolva::sim
