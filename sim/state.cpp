/*
 * Keeps sessions, token grants and authorization codes in maps behind one mutex, and converts the
 * sessions and token grants to and from a JSON state file. Load fills the maps from that file, and
 * Save writes a full snapshot back. The put, update, delete and revoke calls change memory alone,
 * so a change reaches the disk with the next Save. Lookups hand out copies, which stay valid after
 * the lock is released. Tokens and codes are hashed both when stored and when looked up, so the
 * raw values never serve as map keys.
 */
#include "sim/state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/crypto.h"
#include "sim/wire.h"

namespace tolva::sim {

namespace {

// Load accepts exactly this number, so a layout change that existing files cannot satisfy needs a
// new value here.
constexpr int kStateVersion = 1;

nlohmann::json StepToState(const Step& s) {
  return {{"id", s.id},
          {"visibleAtMs", ToEpochMs(s.visibleAt)},
          {"agentActivity", s.agentActivity},
          {"userActivity", s.userActivity},
          {"status", s.status}};
}

// Throws when id or visibleAtMs is missing, which Load reports as a damaged file. A missing
// activity becomes JSON null, the value StepToJson tests to pick the originator and to leave the
// key out.
Step StepFromState(const nlohmann::json& j) {
  Step s;
  s.id = j.at("id").get<std::string>();
  s.visibleAt = FromEpochMs(j.at("visibleAtMs").get<int64_t>());
  s.agentActivity = j.value("agentActivity", nlohmann::json());
  s.userActivity = j.value("userActivity", nlohmann::json());
  s.status = j.value("status", "");
  return s;
}

}  // namespace

// Saves the initial status and the steps rather than a current status, because ViewAt derives the
// status from them for a given moment.
nlohmann::json TaskToState(const Task& t) {
  nlohmann::json steps = nlohmann::json::array();
  for (const auto& s : t.steps) steps.push_back(StepToState(s));
  return {{"id", t.id},
          {"user", t.user},
          {"title", t.title},
          {"description", t.description},
          {"sourceId", t.sourceId},
          {"startingBranch", t.startingBranch},
          {"origin", t.origin},
          {"agentConfig", t.agentConfig},
          {"creatorId", std::to_string(t.creatorId)},
          {"createdAtMs", ToEpochMs(t.createdAt)},
          {"initialStatus", t.initialStatus},
          {"conversation", t.conversation},
          {"steps", steps}};
}

// id, user and createdAtMs are required and throw when absent. The other fields fall back to
// defaults, such as QUEUED for initialStatus.
Task TaskFromState(const nlohmann::json& j) {
  Task t;
  t.id = j.at("id").get<std::string>();
  t.user = j.at("user").get<std::string>();
  t.title = j.value("title", "");
  t.description = j.value("description", "");
  t.sourceId = j.value("sourceId", "");
  t.startingBranch = j.value("startingBranch", "");
  t.origin = j.value("origin", "");
  t.agentConfig = j.value("agentConfig", nlohmann::json::object());
  // Saved as a decimal string, hence the parsing. Text that is not a number makes stoll throw, and
  // Load catches that like a JSON error.
  t.creatorId = std::stoll(j.value("creatorId", "0"));
  t.createdAt = FromEpochMs(j.at("createdAtMs").get<int64_t>());
  t.initialStatus = j.value("initialStatus", "QUEUED");
  t.conversation = j.value("conversation", false);
  for (const auto& s : j.value("steps", nlohmann::json::array())) t.steps.push_back(StepFromState(s));
  return t;
}

Store::Store(std::string path) : path_(std::move(path)) {}

base::Result<bool> Store::Load() {
  if (path_.empty()) return false;
  std::error_code ec;
  // Opening a directory for reading can succeed on Linux, and the trouble would then surface as a
  // parse error. Testing the type first gives a clear message, and the error_code overloads keep
  // the test from throwing.
  if (std::filesystem::exists(path_, ec) && !std::filesystem::is_regular_file(path_, ec))
    return base::Fail("the state file " + path_ + " is not a regular file");
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    if (!std::filesystem::exists(path_)) return false;
    return base::Fail("cannot read the state file " + path_);
  }
  std::stringstream ss;
  ss << in.rdbuf();
  try {
    auto j = nlohmann::json::parse(ss.str());
    // A missing version reads as 0 and is refused like any other number but 1.
    if (j.value("version", 0) != kStateVersion)
      return base::Fail("the state file " + path_ + " has an unknown version; move it away to start afresh");
    // Taken after reading and parsing, so file input does not block other callers. Entries are
    // assigned by key: a repeated id keeps the last one, and sessions already in memory under
    // other ids stay.
    std::lock_guard lock(mu_);
    for (const auto& t : j.at("tasks")) {
      Task task = TaskFromState(t);
      tasks_[task.id] = std::move(task);
    }
    // The keys in the file are already hashes and go in as they are. Hashing them again would make
    // later lookups miss.
    for (const auto& [hash, g] : j.at("accessTokens").items())
      access_[hash] = AccessGrant{g.at("user"), g.at("scope"), FromEpochMs(g.at("expiryMs").get<int64_t>())};
    for (const auto& [hash, g] : j.at("refreshTokens").items())
      refresh_[hash] = RefreshGrant{g.at("user"), g.at("scope"), g.at("clientId")};
  } catch (const std::exception& e) {
    return base::Fail("the state file " + path_ + " is damaged (" + e.what() + "); move it away to start afresh");
  }
  return true;
}

base::Status Store::Save() {
  std::lock_guard lock(mu_);
  return SaveLocked();
}

// The caller must hold mu_. Locking it again here would break Save, since std::mutex is not
// recursive.
base::Status Store::SaveLocked() const {
  if (path_.empty()) return {};
  // Explicit array and object types make empty collections save as [] and {} instead of null.
  nlohmann::json tasks = nlohmann::json::array(), access = nlohmann::json::object(),
                 refresh = nlohmann::json::object();
  for (const auto& [id, t] : tasks_) tasks.push_back(TaskToState(t));
  for (const auto& [hash, g] : access_)
    access[hash] = {{"user", g.user}, {"scope", g.scope}, {"expiryMs", ToEpochMs(g.expiry)}};
  for (const auto& [hash, g] : refresh_)
    refresh[hash] = {{"user", g.user}, {"scope", g.scope}, {"clientId", g.clientId}};
  std::string text =
      nlohmann::json{{"version", kStateVersion}, {"tasks", tasks}, {"accessTokens", access}, {"refreshTokens", refresh}}
          .dump(1);
  // The temporary file sits beside the target so that rename stays within one filesystem, where it
  // swaps the file in one step. The process id keeps two processes from writing to the same
  // temporary file.
  std::string tmp = path_ + ".tmp." + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(base::ErrnoError("cannot write the state file " + tmp, errno));
  size_t off = 0;
  // write may take fewer bytes than asked. With 100 bytes and a first write of 60, off becomes 60
  // and the next call offers the remaining 40.
  while (off < text.size()) {
    ssize_t w = write(fd, text.data() + off, text.size() - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      // Copied first, because close and unlink may overwrite errno.
      int err = errno;
      close(fd);
      unlink(tmp.c_str());
      return std::unexpected(base::ErrnoError("cannot write the state file " + tmp, err));
    }
    off += static_cast<size_t>(w);
  }
  // The data is flushed before the rename; otherwise a crash could leave the final name on
  // incomplete contents.
  if (fsync(fd) != 0 || close(fd) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return std::unexpected(base::ErrnoError("cannot write the state file " + tmp, err));
  }
  if (rename(tmp.c_str(), path_.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return std::unexpected(base::ErrnoError("cannot replace the state file " + path_, err));
  }
  return {};
}

void Store::PutTask(Task task) {
  std::lock_guard lock(mu_);
  tasks_[task.id] = std::move(task);
}

std::optional<Task> Store::GetTask(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return std::nullopt;
  return it->second;
}

std::vector<Task> Store::ListTasks(const std::string& user) const {
  std::vector<Task> out;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, t] : tasks_)
      if (t.user == user) out.push_back(t);
  }
  // Works on the copies after the lock is released. Sessions created at the same instant are
  // ordered by descending id, so "b" comes before "a" and the listing is repeatable.
  std::stable_sort(out.begin(), out.end(), [](const Task& a, const Task& b) {
    return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id > b.id;
  });
  return out;
}

// Another user's session gives the same false as a missing one, so the result does not reveal that
// the id exists.
bool Store::DeleteTask(const std::string& user, const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = tasks_.find(id);
  if (it == tasks_.end() || it->second.user != user) return false;
  tasks_.erase(it);
  return true;
}

bool Store::UpdateTask(const std::string& id, const std::function<void(Task&)>& fn) {
  std::lock_guard lock(mu_);
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return false;
  // fn runs with mu_ held, so it must not call back into this Store. It must also leave the id
  // alone, since the map key would not follow.
  fn(it->second);
  return true;
}

void Store::PutAccessToken(const std::string& token, AccessGrant grant) {
  std::lock_guard lock(mu_);
  auto now = Clock::now();
  // Drops grants more than 24 hours past their expiry, which limits growth. One that expired an
  // hour ago stays, and FindAccessToken still returns it with its expiry for the caller to
  // compare.
  std::erase_if(access_, [&](const auto& kv) { return kv.second.expiry + std::chrono::hours(24) < now; });
  access_[Sha256Hex(token)] = std::move(grant);
}

std::optional<AccessGrant> Store::FindAccessToken(const std::string& token) const {
  std::lock_guard lock(mu_);
  auto it = access_.find(Sha256Hex(token));
  if (it == access_.end()) return std::nullopt;
  return it->second;
}

void Store::PutRefreshToken(const std::string& token, RefreshGrant grant) {
  std::lock_guard lock(mu_);
  refresh_[Sha256Hex(token)] = std::move(grant);
}

std::optional<RefreshGrant> Store::FindRefreshToken(const std::string& token) const {
  std::lock_guard lock(mu_);
  auto it = refresh_.find(Sha256Hex(token));
  if (it == refresh_.end()) return std::nullopt;
  return it->second;
}

void Store::RevokeRefreshToken(const std::string& token) {
  std::lock_guard lock(mu_);
  refresh_.erase(Sha256Hex(token));
}

void Store::PutCode(const std::string& code, CodeGrant grant) {
  std::lock_guard lock(mu_);
  auto now = Clock::now();
  // Codes get no grace period, unlike access tokens: the next PutCode removes those already
  // expired.
  std::erase_if(codes_, [&](const auto& kv) { return kv.second.expiry < now; });
  codes_[Sha256Hex(code)] = std::move(grant);
}

std::optional<CodeGrant> Store::TakeCode(const std::string& code) {
  std::lock_guard lock(mu_);
  auto it = codes_.find(Sha256Hex(code));
  if (it == codes_.end()) return std::nullopt;
  // Moved out before erase destroys the entry. Lookup and removal share one lock, so two
  // concurrent calls with the same code cannot both receive the grant.
  CodeGrant g = std::move(it->second);
  codes_.erase(it);
  return g;
}

}  // namespace tolva::sim
