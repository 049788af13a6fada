// What a preview says about the file an approved action will write: where it really lands,
// whether something is there already, and how large old and new are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolva::flow::actions {

struct WriteTarget {
  std::string Path;            // as the agent gave it
  std::string Resolved;        // absolute, links followed; empty when it cannot be resolved
  std::string ResolveError;    // why it cannot, when Resolved is empty
  bool Exists = false;         // something is at Resolved
  bool Regular = false;        // ... and it is a regular file
  int64_t Size = 0;            // its size when it is one
  std::string LinkLines;       // one "L is a symbolic link to T." line per link on the way
};

// Looks at `path` ("~" expanded) as a write would open it, without changing anything.
WriteTarget InspectWriteTarget(std::string_view path);

// Where a preview said an approved write lands. When the write runs, the path is resolved again;
// if it now leads elsewhere (a link on the way swapped meanwhile, by a command approved before),
// the write is refused.
class ShownTarget {
 public:
  void remember(const WriteTarget& shown) { resolved_ = shown.Resolved; }
  // "The target changed after it was shown: ..." when `path` no longer leads where it was shown
  // to; nullopt when it does, or when no preview was drawn.
  std::optional<std::string> changed(std::string_view path) const;

 private:
  std::optional<std::string> resolved_;
};

// The lines shown under a write's heading: the links on the way, then where `new_size` bytes
// go and what they replace ("Writes 12 bytes to /p/a.txt, a new file.").
std::string DescribeWrite(const WriteTarget& target, std::optional<size_t> new_size);

}  // namespace tolva::flow::actions
