/*
 * Gathers bytes in partial_ until an LF completes a line, so a line may arrive over several Feed
 * calls. Finish must come last, to hand over an unterminated rest.
 */
#include "fs/line_splitter.h"

namespace tolva::fs {

namespace {
constexpr size_t kMaxContent = LineSplitter::kMaxLineBytes - 1;  // room for the LF
}

void LineSplitter::Feed(std::string_view chunk, const Emit& emit) {
  while (!overflowed_ && !chunk.empty()) {
    size_t lf = chunk.find('\n');
    size_t take = lf == std::string_view::npos ? chunk.size() : lf;
    // The limit is 65535 content bytes: 65000 held plus 535 more fit, 536 end the output.
    if (partial_.size() + take > kMaxContent) {
      overflowed_ = true;
      partial_.clear();
      partial_.shrink_to_fit();
      return;
    }
    partial_.append(chunk.substr(0, take));
    if (lf == std::string_view::npos) return;
    emitLine(emit);
    chunk.remove_prefix(lf + 1);
  }
}

void LineSplitter::Finish(const Emit& emit) {
  if (!overflowed_ && !partial_.empty()) emitLine(emit);
}

void LineSplitter::emitLine(const Emit& emit) {
  if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
  std::string line = std::move(partial_);
  partial_.clear();
  emit(std::move(line));
}

}  // namespace tolva::fs
