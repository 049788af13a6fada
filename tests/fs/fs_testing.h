// Test helpers shared by the fs and dottolva tests: temporary directories, environment
// variables set for one test, and a log sink that keeps records for inspection.
#pragma once

#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"

namespace tolva::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tolva-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Sets (or, with nullopt, unsets) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

struct LoggedRecord {
  base::log::Level level;
  std::string msg;
  nlohmann::ordered_json attrs;  // an object, keys in call order
};

// Installs itself as the process's log sink for its lifetime and keeps every record.
class LogCapture {
 public:
  LogCapture() {
    base::log::SetSink(std::make_unique<Sink>(this));
  }
  ~LogCapture() { base::log::SetSink(base::log::NewTextSink(stderr)); }

  std::vector<LoggedRecord> records() const {
    std::lock_guard lock(mu_);
    return records_;
  }
  // The records with message `msg`.
  std::vector<LoggedRecord> find(const std::string& msg) const {
    std::vector<LoggedRecord> out;
    for (auto& r : records()) {
      if (r.msg == msg) out.push_back(r);
    }
    return out;
  }

 private:
  class Sink : public base::log::Sink {
   public:
    explicit Sink(LogCapture* owner) : owner_(owner) {}
    void Write(const base::log::Record& r) override {
      LoggedRecord rec{r.level, std::string(r.msg), nlohmann::ordered_json::object()};
      for (const auto& a : r.attrs) rec.attrs[a.key] = nlohmann::ordered_json::parse(base::log::ValueJSON(a.value));
      std::lock_guard lock(owner_->mu_);
      owner_->records_.push_back(std::move(rec));
    }

   private:
    LogCapture* owner_;
  };

  mutable std::mutex mu_;
  std::vector<LoggedRecord> records_;
};

// While alive, no new file descriptor can be opened beyond `spare` more: the limit is lowered to
// the free descriptor that follows the spare ones.
class NoFreeDescriptors {
 public:
  explicit NoFreeDescriptors(int spare = 0) {
    ok_ = ::getrlimit(RLIMIT_NOFILE, &old_) == 0;
    int limit = 0;
    for (int free_below = 0;; ++limit) {
      if (::fcntl(limit, F_GETFD) != -1) continue;
      if (free_below == spare) break;
      ++free_below;
    }
    rlimit tight = old_;
    tight.rlim_cur = static_cast<rlim_t>(limit);
    ok_ = ok_ && ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
  }
  ~NoFreeDescriptors() { Release(); }
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;
  bool ok() const { return ok_; }
  // Puts the old limit back early.
  void Release() {
    if (ok_) ::setrlimit(RLIMIT_NOFILE, &old_);
    ok_ = false;
  }

 private:
  rlimit old_{};
  bool ok_ = false;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// The permission bits of `path`, 0 when it cannot be examined.
inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace tolva::testing
