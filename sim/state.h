// Everything the sim remembers, guarded by one lock, optionally kept in a JSON file.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "sim/model.h"

namespace tolva::sim {

class Store {
 public:
  // `path` empty: memory only.
  explicit Store(std::string path);

  // Reads the state file when it exists. Returns whether it existed.
  base::Result<bool> Load();
  // Writes the state file atomically (temporary file, then rename); a no-op without a path.
  base::Status Save();

  // Sessions.
  void PutTask(Task task);
  std::optional<Task> GetTask(const std::string& id) const;
  std::vector<Task> ListTasks(const std::string& user) const;  // newest first
  bool DeleteTask(const std::string& user, const std::string& id);
  // Runs `fn` on the stored session under the lock; false when there is none.
  bool UpdateTask(const std::string& id, const std::function<void(Task&)>& fn);

  // Tokens are stored by their SHA-256 only, so the state file holds no usable secret.
  void PutAccessToken(const std::string& token, AccessGrant grant);
  std::optional<AccessGrant> FindAccessToken(const std::string& token) const;
  void PutRefreshToken(const std::string& token, RefreshGrant grant);
  std::optional<RefreshGrant> FindRefreshToken(const std::string& token) const;
  void RevokeRefreshToken(const std::string& token);

  // Authorization codes live in memory only and can be taken once.
  void PutCode(const std::string& code, CodeGrant grant);
  std::optional<CodeGrant> TakeCode(const std::string& code);

 private:
  base::Status SaveLocked() const;

  std::string path_;
  mutable std::mutex mu_;
  std::map<std::string, Task> tasks_;
  std::map<std::string, AccessGrant> access_;
  std::map<std::string, RefreshGrant> refresh_;
  std::map<std::string, CodeGrant> codes_;
};

nlohmann::json TaskToState(const Task& t);
Task TaskFromState(const nlohmann::json& j);

}  // namespace tolva::sim
