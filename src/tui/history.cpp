#include "tui/history.h"

#include <filesystem>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "base/log.h"
#include "fs/atomic_write.h"
#include "fs/home.h"
#include "fs/path.h"

namespace tolva::tui {

namespace log = base::log;

std::string History::getHistoryPath() {
  auto home = fs::HomeDir();
  // Without a home there is no place of the user's own: a fixed name in /tmp would be shared
  // with (and plantable by) every other user, so the history is then neither read nor kept.
  if (!home) return "";
  return *home + "/.tolva/history.txt";
}

void History::Load() {
  if (std::string path = getHistoryPath(); !path.empty()) LoadFrom(path);
}
void History::Save() const {
  if (std::string path = getHistoryPath(); !path.empty()) SaveTo(path);
}

void History::LoadFrom(const std::string& path) {
  std::error_code ec;
  bool exists = std::filesystem::exists(path, ec) || ec;
  auto text = fs::ReadFile(path);
  if (!text) {
    log::Info("history cannot be loaded", "path", path);
    // A file that is there but cannot be read is not replaced by what this run records.
    unreadable_ = exists;
  } else {
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_array()) {
      // One entry of another kind does not cost the others.
      std::vector<std::string> entries;
      for (const auto& e : j) {
        if (e.is_string()) entries.push_back(e.get<std::string>());
      }
      messages_ = std::move(entries);
      filled_ = true;
    } else if (!j.is_null()) {
      unreadable_ = true;
    }
  }
  pos = static_cast<int>(messages_.size());
}

void History::SaveTo(const std::string& path) const {
  if (unreadable_) {
    log::Warn("history not saved: its file could not be read and is kept as it is", "path", path);
    return;
  }
  std::string data;
  try {
    nlohmann::json j = filled_ ? nlohmann::json(messages_) : nlohmann::json(nullptr);
    data = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& e) {
    log::Error("Error marshalling history to JSON:", "err", e.what());
    return;
  }
  // Everything the user typed to the agent: for their eyes only, also in a file that existed.
  if (auto st = fs::WriteFileAtomic(path, data, 0600, fs::WriteMode::Replace); !st) {
    log::Error("Error writing history to file:", "err", st.error());
  } else {
    ::chmod(path.c_str(), 0600);
  }
}

void History::append(const std::string& text) {
  if (!messages_.empty() && messages_.back() == text) return;
  if (messages_.size() > kHistoryKeep) messages_.erase(messages_.begin(), messages_.end() - kHistoryKeep);
  messages_.push_back(text);
  filled_ = true;
  pos = static_cast<int>(messages_.size());
}

}  // namespace tolva::tui
