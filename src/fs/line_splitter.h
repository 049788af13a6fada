// Splits a byte stream into lines for the streamed command runner.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tolva::fs {

// LF separates lines, a CR just before it is dropped, and a final line without LF counts. A
// line may hold at most kMaxLineBytes bytes including its LF; a longer one ends the output:
// it and everything after it are discarded.
class LineSplitter {
 public:
  static constexpr size_t kMaxLineBytes = 64 * 1024;
  using Emit = std::function<void(std::string line)>;

  // Emits every line completed by `chunk`, without its separator.
  void Feed(std::string_view chunk, const Emit& emit);
  // Emits the final line, if any, once the stream has ended.
  void Finish(const Emit& emit);
  // True once a line was too long.
  bool overflowed() const { return overflowed_; }

 private:
  void emitLine(const Emit& emit);

  std::string partial_;
  bool overflowed_ = false;
};

}  // namespace tolva::fs
