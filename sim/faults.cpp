/*
 * Keeps two mutex-guarded lists for tests: faults waiting for matching requests, and the requests
 * already received. ParseFault turns JSON into a checked Fault, FaultTable::Take later spends one
 * use of the first match, and FaultToJson shows what is left. The request log numbers entries as
 * they arrive and drops the oldest beyond its capacity. Both select by the same path rule,
 * PathMatches, and hand out copies, so callers hold no lock while using the results.
 */
#include "sim/faults.h"

#include "sim/wire.h"

namespace tolva::sim {

namespace {
struct KindName {
  FaultKind kind;
  const char* name;
};
constexpr KindName kKinds[] = {{FaultKind::Status, "status"},
                               {FaultKind::NotJson, "notJson"},
                               {FaultKind::Truncated, "truncated"},
                               {FaultKind::Delay, "delay"},
                               {FaultKind::Drop, "drop"},
                               {FaultKind::Endless, "endless"},
                               {FaultKind::Stall, "stall"},
                               {FaultKind::Redirect, "redirect"}};
}  // namespace

bool PathMatches(const std::string& pattern, const std::string& path) {
  if (pattern.empty()) return true;
  if (pattern.back() == '*') return path.starts_with(pattern.substr(0, pattern.size() - 1));
  return pattern == path;
}

bool Fault::Matches(const std::string& m, const std::string& p) const {
  return (method.empty() || method == m) && PathMatches(path, p);
}

const char* FaultKindName(FaultKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.name;
  return "status";
}

base::Result<Fault> ParseFault(const nlohmann::json& j) {
  if (!j.is_object()) return base::Fail("a fault must be a JSON object");
  Fault f;
  // value() supplies the default for an absent field but throws when the field has the wrong type,
  // such as a text "count"; the handler below turns that into an ordinary error.
  try {
    f.path = j.value("path", "");
    if (f.path.empty() || f.path[0] != '/') return base::Fail("\"path\" must be a request path starting with /");
    f.method = j.value("method", "");
    // Matches compares methods exactly, so "get" must be stored as "GET" to match a request.
    for (char& c : f.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string kind = j.value("kind", "status");
    bool known = false;
    for (const auto& k : kKinds)
      if (kind == k.name) {
        f.kind = k.kind;
        known = true;
      }
    if (!known)
      return base::Fail("unknown fault kind \"" + kind +
                        "\" (use status, notJson, truncated, delay, drop, endless, stall or redirect)");
    // The default depends on the kind, so the kind has to be parsed first: 500 for status, 302 for
    // redirect and 200 for the others.
    f.status = j.value("status", f.kind == FaultKind::Status ? 500 : f.kind == FaultKind::Redirect ? 302 : 200);
    f.location = j.value("location", "");
    if (f.kind == FaultKind::Redirect && f.location.empty()) return base::Fail("a redirect needs a \"location\"");
    if (f.status < 100 || f.status > 599) return base::Fail("\"status\" must be an HTTP status between 100 and 599");
    f.body = j.value("body", "");
    f.contentType = j.value("contentType", "");
    f.delayMs = j.value("delayMs", 0);
    if (f.delayMs < 0 || f.delayMs > 600000) return base::Fail("\"delayMs\" must be between 0 and 600000");
    if (j.contains("headers")) {
      const auto& h = j["headers"];
      if (!h.is_object()) return base::Fail("\"headers\" must be an object of header names and text values");
      for (const auto& [name, value] : h.items()) {
        if (!value.is_string() || name.empty()) return base::Fail("\"headers\" must be an object of header names and text values");
        f.headers[name] = value.get<std::string>();
      }
    }
    f.remaining = j.value("count", 1);
    if (f.remaining < 1) return base::Fail("\"count\" must be at least 1");
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(std::string("bad fault field: ") + e.what());
  }
  return f;
}

nlohmann::json FaultToJson(const Fault& f) {
  return {{"method", f.method}, {"path", f.path},       {"kind", FaultKindName(f.kind)},
          {"status", f.status}, {"body", f.body},       {"contentType", f.contentType}, {"location", f.location},
          {"delayMs", f.delayMs}, {"headers", f.headers}, {"count", f.remaining}};
}

void FaultTable::Add(Fault f) {
  std::lock_guard lock(mu_);
  faults_.push_back(std::move(f));
}

std::optional<Fault> FaultTable::Take(const std::string& method, const std::string& path) {
  std::lock_guard lock(mu_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!it->Matches(method, path)) continue;
    // Copied before the count goes down, so the caller's copy still includes this use. A fault
    // with count 2 is returned with remaining 2, then 1, and is then gone from the table.
    Fault f = *it;
    if (--it->remaining <= 0) faults_.erase(it);
    return f;
  }
  return std::nullopt;
}

std::vector<Fault> FaultTable::List() const {
  std::lock_guard lock(mu_);
  return faults_;
}

void FaultTable::Clear() {
  std::lock_guard lock(mu_);
  faults_.clear();
}

nlohmann::json LoggedRequestToJson(const LoggedRequest& r) {
  nlohmann::json query = nlohmann::json::object(), form = nlohmann::json::object(),
                 headers = nlohmann::json::object();
  // A JSON object holds one value per name, so a repeated parameter keeps its first: a=1&a=2 shows
  // "1".
  for (const auto& [k, v] : r.query)
    if (!query.contains(k)) query[k] = v;
  for (const auto& [k, v] : r.form)
    if (!form.contains(k)) form[k] = v;
  // Here a repeated header is overwritten and its last value shows.
  for (const auto& [k, v] : r.headers) headers[k] = v;
  nlohmann::json j = {{"seq", r.seq},       {"time", FormatTime(r.time)}, {"method", r.method},
                      {"path", r.path},     {"query", query}, {"form", form}, {"headers", headers},
                      {"body", r.body},     {"status", r.status}};
  // A body that does not parse gives a null "json" field; the raw text stays available in "body".
  auto parsed = nlohmann::json::parse(r.body, nullptr, false);
  j["json"] = parsed.is_discarded() ? nlohmann::json(nullptr) : parsed;
  return j;
}

void RequestLog::Add(LoggedRequest r) {
  std::lock_guard lock(mu_);
  // Numbered under the lock, so sequence order equals list order; any number the caller set is
  // replaced.
  r.seq = next_++;
  entries_.push_back(std::move(r));
  while (entries_.size() > capacity_) entries_.pop_front();
}

std::vector<LoggedRequest> RequestLog::Find(const std::string& method, const std::string& path, size_t limit) const {
  std::lock_guard lock(mu_);
  std::vector<LoggedRequest> out;
  // Walks from the newest entry so that the limit cuts off old ones, then the result is reversed.
  // With entries 1 to 5 and a limit of 2 it collects 5 and 4 and returns 4, 5.
  for (auto it = entries_.rbegin(); it != entries_.rend() && out.size() < limit; ++it)
    if ((method.empty() || method == it->method) && PathMatches(path, it->path)) out.push_back(*it);
  return {out.rbegin(), out.rend()};
}

// The counter is left alone, so numbers go on rising after a clear and are not reused.
void RequestLog::Clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

}  // namespace tolva::sim
