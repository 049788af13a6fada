/*
 * Fits styled text to a width in cells, copying escape sequences whole and counting only
 * graphemes. WordWrap gives each line to a new LineWrapper, which holds back a word and the spaces
 * before it until the word ends, then decides where both go. LineWrapper and Cut follow the open
 * colours in an SgrState so they can close and replay them; Truncate only notes whether it copied
 * any SGR sequence.
 */
#include "styling/wrap.h"

#include <algorithm>
#include <vector>

#include "styling/ansi.h"
#include "styling/sgr_state.h"
#include "styling/width.h"

namespace tolva::styling {
namespace {

// Wraps one line (no '\n') into `out`.
class LineWrapper {
 public:
  LineWrapper(int width, std::string& out) : width_(width), out_(out) {}

  // The collected parts are views into `line`, so it must stay alive until the last FlushWord here
  // has copied them out.
  void Wrap(std::string_view line) {
    for (size_t i = 0; i < line.size();) {
      if (size_t n = EscapeLength(line, i)) {
        word_.append(line.substr(i, n));
        wordParts_.push_back({line.substr(i, n), 0, true});
        i += n;
        continue;
      }
      Grapheme g = NextGrapheme(line, i);
      std::string_view piece = line.substr(i, g.size);
      i += g.size;
      if (piece == " ") {
        // Between two spaces the word is empty and the flush leaves the held spaces alone, so "a
        // b" reaches "b" with spaceWidth_ 2.
        FlushWord();
        space_.push_back(' ');
        ++spaceWidth_;
        continue;
      }
      word_.append(piece);
      wordParts_.push_back({piece, g.width, false});
      wordWidth_ += g.width;
    }
    FlushWord();
    // Trailing spaces stay as far as they fit.
    int room = width_ - lineWidth_;
    // Without the room check, a negative room would turn into a huge size_t and let all the spaces
    // through.
    if (room > 0) out_.append(space_, 0, std::min<size_t>(space_.size(), static_cast<size_t>(room)));
    if (state_.active()) out_.append(kReset);
  }

 private:
  struct Part {
    std::string_view text;
    int width;
    bool escape;
  };

  // The reset goes to the output only, not to state_, so sequences() can still reopen the colours
  // after the newline.
  void Break() {
    if (state_.active()) out_.append(kReset);
    out_.push_back('\n');
    out_.append(state_.sequences());
    lineWidth_ = 0;
  }

  void Append(const Part& part) {
    out_.append(part.text);
    lineWidth_ += part.width;
    // Applied as the part is written, so a break inside a word replays just the sequences that
    // came before it.
    if (part.escape) state_.Apply(part.text);
  }

  void FlushWord() {
    // A word without cells, such as a lone colour change, cannot overflow the line, so it needs no
    // placing.
    if (wordWidth_ == 0) {
      for (const Part& p : wordParts_) Append(p);
    } else if (lineWidth_ > 0 && lineWidth_ + spaceWidth_ + wordWidth_ > width_) {
      // The held spaces are not written. With width 10, 6 cells used, 1 space and a 4-cell word,
      // 11 > 10 breaks here.
      Break();
      PlaceWord();
    } else if (lineWidth_ == 0 && spaceWidth_ + wordWidth_ > width_) {
      // Indentation is kept only as far as it leaves room for the word: spaces alone must not
      // make a line wider than the width.
      int keep = std::max(0, width_ - wordWidth_);
      // With width 5, 3 spaces and a 4-cell word, keep is 1. The branch condition ensures keep
      // never exceeds the spaces held, so lineWidth_ matches what is written.
      out_.append(space_, 0, static_cast<size_t>(keep));
      lineWidth_ += keep;
      PlaceWord();
    } else {
      out_.append(space_);
      lineWidth_ += spaceWidth_;
      PlaceWord();
    }
    // Spaces survive a word without cells, because the next visible word still has to be measured
    // with them.
    if (wordWidth_ > 0) space_.clear(), spaceWidth_ = 0;
    word_.clear();
    wordParts_.clear();
    wordWidth_ = 0;
  }

  void PlaceWord() {
    for (const Part& p : wordParts_) {
      // Splits "abcdefgh" at width 3 into "abc", "def", "gh". The lineWidth_ > 0 test lets a
      // grapheme wider than the whole line stand on an empty line instead of leaving a blank one
      // before it.
      if (!p.escape && lineWidth_ > 0 && lineWidth_ + p.width > width_) Break();
      Append(p);
    }
  }

  const int width_;
  std::string& out_;
  std::string word_;
  std::vector<Part> wordParts_;
  int wordWidth_ = 0;
  std::string space_;
  int spaceWidth_ = 0;
  int lineWidth_ = 0;
  SgrState state_;
};

}  // namespace

std::string WordWrap(std::string_view text, int width) {
  if (width <= 0) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    LineWrapper(width, out).Wrap(line);
    if (nl == std::string_view::npos) break;
    out.push_back('\n');
    start = nl + 1;
  }
  return out;
}

std::string Truncate(std::string_view line, int width, std::string_view tail) {
  if (StringWidth(line) <= width) return std::string(line);
  int room = width - StringWidth(tail);
  std::string out;
  bool styled = false;
  int used = 0;
  size_t i = 0;
  while (i < line.size()) {
    if (size_t n = EscapeLength(line, i)) {
      out.append(line.substr(i, n));
      styled = styled || IsSgr(line.substr(i, n));
      i += n;
      continue;
    }
    Grapheme g = NextGrapheme(line, i);
    // With a negative room even a grapheme without cells stops the loop, as 0 > room.
    if (used + g.width > room) break;
    out.append(line.substr(i, g.size));
    used += g.width;
    i += g.size;
  }
  // A tail wider than the width is left out, since adding it would exceed the limit. Otherwise it
  // takes the style in force at the cut, as the reset comes after it.
  if (room >= 0) out.append(tail);
  if (styled) out.append(kReset);
  return out;
}

std::string Cut(std::string_view line, int from, int to) {
  std::string out;
  SgrState state;
  int column = 0;
  bool started = false;
  bool visible = false;
  for (size_t i = 0; i < line.size();) {
    if (to >= 0 && column >= to) break;
    if (size_t n = EscapeLength(line, i)) {
      std::string_view seq = line.substr(i, n);
      // Sequences before the cut are tracked though not copied; their effect is written once, when
      // the first kept grapheme is reached.
      state.Apply(seq);
      if (started) out.append(seq);
      i += n;
      continue;
    }
    Grapheme g = NextGrapheme(line, i);
    std::string_view piece = line.substr(i, g.size);
    i += g.size;
    int end = column + g.width;
    if (end <= from) {
      column = end;
      continue;
    }
    if (!started) {
      out.append(state.sequences());
      started = true;
    }
    // For a wide character on cells 4 and 5 and from = 5, lo is 5 and hi is 6, so one blank is
    // drawn.
    if (column < from || (to >= 0 && end > to)) {
      // Only part of a wide character is inside: draw the inside part as blanks.
      int lo = std::max(column, from), hi = to >= 0 ? std::min(end, to) : end;
      out.append(static_cast<size_t>(hi - lo), ' ');
    } else {
      out.append(piece);
    }
    visible = visible || g.width > 0;
    column = end;
  }
  // Drops a result that holds only sequences or zero-width characters.
  if (!visible) return {};
  if (state.active()) out.append(kReset);
  return out;
}

}  // namespace tolva::styling
