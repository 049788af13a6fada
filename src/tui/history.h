// The prompt history of the conversation: the texts entered, oldest first, kept in
// ~/.tolva/history.txt as a JSON array of strings.
#pragma once

#include <string>
#include <vector>

namespace tolva::tui {

inline constexpr size_t kHistoryKeep = 5000;

class History {
 public:
  // ~/.tolva/history.txt; "/tmp/history.txt" when the home directory is unknown.
  static std::string getHistoryPath();

  // Reads the file; a missing, unreadable or malformed file gives an empty history, and entries
  // that are not texts are left out.
  void Load();
  // Writes the entries (null for a history never filled), replacing the file whole, mode 0644;
  // a file that is there but could not be read is left alone.
  void Save() const;
  // Records `text` unless it equals the newest entry; keeps at most kHistoryKeep + 1 entries.
  void append(const std::string& text);

  const std::vector<std::string>& messages() const { return messages_; }
  // The entry last recalled; equal to the number of entries when none is.
  int pos = 0;

  // For tests and for a path other than the default.
  void LoadFrom(const std::string& path);
  void SaveTo(const std::string& path) const;

 private:
  std::vector<std::string> messages_;
  bool filled_ = false;  // a list was read or appended to: written as an array, not null
  bool unreadable_ = false;  // the file is there but held no history this run could read
};

}  // namespace tolva::tui
