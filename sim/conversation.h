// The conversation agent: answers each message with speech, a plan or requests for local
// actions. Replies queued by tests come first; otherwise fixed rules decide (see README).
#pragma once

#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace tolva::sim {

// One reply is a list of agent activities; each becomes one activity step.
using Reply = std::vector<nlohmann::json>;

class ConversationScript {
 public:
  void Push(Reply reply);
  std::optional<Reply> Pop();
  size_t Size() const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::deque<Reply> replies_;
};

// Reads {"replies": [[activity, ...], ...]} and queues the replies.
base::Status AddReplies(const nlohmann::json& doc, ConversationScript& script);
base::Status LoadScriptFile(const std::string& path, ConversationScript& script);

// The built-in answer to `message`.
Reply DefaultReply(const std::string& message);

}  // namespace tolva::sim
